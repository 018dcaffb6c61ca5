/*
 * Sends text through one buffer that records the current statement and either forwards the
 * characters or holds them; a flush closes the statement, held or not.
 */
#include "session/drivers/held_console.h"

#include <utility>

HeldConsole::HeldConsole(std::ostream& target)
    : std::ostream(nullptr), target_(target), buffer_(target) {
  // The buffer is built after the ostream base, so it is attached here; this also clears the
  // badbit set by the null buffer.
  rdbuf(&buffer_);
}

void HeldConsole::hold() { buffer_.holding = true; }

void HeldConsole::pass_on() {
  buffer_.holding = false;
  if (buffer_.held.empty()) return;
  target_.write(buffer_.held.data(), static_cast<std::streamsize>(buffer_.held.size()));
  target_.flush();
  buffer_.held.clear();
}

void HeldConsole::drop() {
  buffer_.holding = false;
  buffer_.held.clear();
}

HeldConsole::Buffer::int_type HeldConsole::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  statement.push_back(ch);
  if (holding)
    held.push_back(ch);
  else
    target_.put(ch);
  return c;
}

std::streamsize HeldConsole::Buffer::xsputn(const char* text, std::streamsize count) {
  statement.append(text, static_cast<size_t>(count));
  if (holding)
    held.append(text, static_cast<size_t>(count));
  else
    target_.write(text, count);
  return count;
}

int HeldConsole::Buffer::sync() {
  // A flush with nothing new keeps the earlier statement, so repeated flushes don't erase it.
  if (!statement.empty()) last_statement = std::move(statement);
  statement.clear();
  // Each line the run ends is flushed through to the console at once.
  if (!holding) target_.flush();
  return 0;
}
