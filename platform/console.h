// The console window of the program: everything written to standard output
// (file descriptor 1) is shown there, unbuffered and in order. Descriptor 1
// is routed through a pipe; a reader thread drains it, so a writer never
// blocks, and echoes it to the original standard output when that was a
// terminal. The window appends what arrived whenever the UI thread runs
// its events (between frames, during key waits).
#pragma once

class QPlainTextEdit;

// Opens the console window and routes descriptor 1 to it. False when the
// pipe could not be made; standard output then stays as it was.
bool AllocConsole();

// Restores descriptor 1, joins the reader and closes the console window.
// Does nothing when no console is open.
void FreeConsole();

// The console window (nullptr when none is open).
QPlainTextEdit* console_window();

// Appends, on the calling (UI) thread, whatever the reader has received so
// far. The window does this by itself from the event loop; tests call it.
void flush_console();
