/*
 * Keeps console lines and the progress line from running into each other on one terminal. Two
 * atomic flags carry the state: one says a progress line stands there, the other that a line
 * written since has cleared it. Whoever draws progress calls note_progress_drawn() after drawing
 * and asks progress_needs_redraw() whether to draw again.
 */
#include "cli/console_stream.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <streambuf>

namespace {

std::atomic<bool> progress_shown{false};
std::atomic<bool> progress_cleared{false};

// Forwards to std::cout's buffer; at the start of each line it first clears
// a progress line that stands on the terminal.
class LineStartBuffer : public std::streambuf {
 public:
  explicit LineStartBuffer(std::streambuf* out)
      : out_(out), same_terminal_(isatty(1) && isatty(2)) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (at_line_start_) clear_progress();
    at_line_start_ = c == '\n';
    return out_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Goes byte by byte so that a newline inside the text counts too; the cast keeps byte 0xFF
    // from reading as eof (-1).
    for (std::streamsize i = 0; i < n; ++i)
      if (overflow(static_cast<unsigned char>(s[i])) == traits_type::eof()) return i;
    return n;
  }
  int sync() override { return out_->pubsync(); }

 private:
  void clear_progress() {
    // The exchange comes last, so with separate terminals the flag stays set.
    if (!same_terminal_ || !progress_shown.exchange(false)) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress_cleared = true;
  }

  std::streambuf* out_;
  const bool same_terminal_;
  bool at_line_start_ = true;
};

}  // namespace

std::ostream& console_stream() {
  static LineStartBuffer buffer(std::cout.rdbuf());
  static std::ostream stream(&buffer);
  return stream;
}

void say_on_stderr(const std::string& line) {
  if (progress_shown.exchange(false)) {
    std::fputs("\r\033[K", stderr);
    progress_cleared = true;
  }
  std::fprintf(stderr, "tavrin-cli: %s\n", line.c_str());
  std::fflush(stderr);
}

void clear_progress_line() {
  // Leaves progress_cleared alone, so this clearing asks for no redraw.
  if (!progress_shown.exchange(false)) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void note_progress_drawn() { progress_shown = true; }
bool progress_needs_redraw() { return progress_cleared.exchange(false); }
