// The ways the desktop asks a program to end that come as signals: SIGTERM
// (the session ends, a service manager, kill), SIGHUP (the terminal it was
// started from closed) and SIGINT (Ctrl-C there). Each is handed to the
// GUI thread, where the program ends as if its window were closed, so a run
// under way closes its files; the program's exit status is then 128 + the
// first of them. A second signal of the same kind ends the program at once.
#pragma once

#include <functional>

// Called on the GUI thread once the QApplication exists; the watch ends with
// that application object.
// `on_signal` is called on the GUI thread for each signal that comes.
void watch_end_signals(std::function<void(int signal)> on_signal);

// The first end signal that came; 0 when none did.
int end_signal_received();
