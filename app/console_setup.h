// open_console: gives the program its console window and binds standard
// output to it, unbuffered, so that printf and std::cout both reach it at
// once and in order. Standard error is left as it was.
#pragma once

void open_console();
