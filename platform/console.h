// The console window of the program: everything written to standard output
// (file descriptor 1) is shown there, unbuffered and in order, and so is
// standard error (descriptor 2) once it is routed there too. Each routed
// descriptor goes through a pipe; a reader thread drains it, so a writer
// never blocks, and echoes it to where the descriptor led before: always
// for standard error, for standard output when that was a terminal. The
// window appends what arrived whenever the UI thread runs its events
// (between frames, during key waits), and comes to the front when it does
// while the program is the active application (never over another
// program's window). Long lines wrap. Qt's own messages do not come here:
// they go where standard error led before.
//
// The console stands beside or below the main window, fully on screen and
// clear of it. Closing it only hides it: show_console brings it back (the
// window menu offers that while it is closed).
#pragma once

#include <QFont>
#include <QSize>

class QPlainTextEdit;
class QWidget;

// Opens the console window and routes descriptor 1 to it. False when the
// pipe could not be made; standard output then stays as it was.
bool AllocConsole();

// Routes descriptor 2 to the open console as well, still echoed to where
// it led before. False without a console or when the pipe could not be
// made; standard error then stays as it was.
bool route_stderr_to_console();

// Restores the routed descriptors, joins the readers and closes the console
// window. Does nothing when no console is open.
void FreeConsole();

// The console window (nullptr when none is open).
QPlainTextEdit* console_window();

// Shows the console again after the user closed it, and brings it to the
// front.
void show_console();

// Keeps the console clear of `window` (the main dialog): it is placed
// beside or below it when the window first shows and while the window
// manager settles the window's place.
void place_console_beside(QWidget* window);

// The console's font and its window's client size at a scale of the
// program (1: 96 dpi): 80 columns by 12 lines, with room for the scroll bar.
QFont console_font(double scale);
QSize console_frame_size(double scale);
// What a window manager's frame may add to the console's height.
constexpr int kConsoleFrameHeight = 40;

// Brings the open console above the program's other windows, without the
// focus and only while the program is the active application: a run
// starting does this.
void bring_console_forward();

// Appends, on the calling (UI) thread, whatever the readers have received
// so far. The window does this by itself from the event loop; tests call it.
void flush_console();
