// tavrin-cli's console lines on standard output. When the progress line is
// drawn on the same terminal, it is cleared before a console line is written
// and drawn again after it, so the two never run into each other.
#pragma once

#include <ostream>
#include <string>

// The stream the runs' console lines go to.
std::ostream& console_stream();

// Writes "tavrin-cli: LINE" on standard error, on a line of its own: a
// progress line drawn there is cleared first (and drawn again later).
void say_on_stderr(const std::string& line);

// Clears a progress line drawn on standard error, for good: at the end of
// a run the terminal is left as it was.
void clear_progress_line();

// The progress line's side: it was drawn (and may need clearing), and
// whether it must be drawn again because a console line cleared it.
void note_progress_drawn();
bool progress_needs_redraw();
