// open_console: gives the program its console window and binds standard
// output to it, unbuffered, so that printf and std::cout both reach it at
// once and in order. Standard error reaches the console as well (and still
// wherever it led before), so that a message such as "Could not initialize
// capturing..." is seen by a user who started the program from the desktop.
// The console stands clear of the main window.
#pragma once

void open_console();
