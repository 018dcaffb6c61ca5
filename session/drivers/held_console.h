// The console a run writes to. It passes every line on to the host's
// console, except while held: then the lines wait, and are passed on or
// dropped as a whole. A step taken ahead of its command is held, so its
// lines appear only if the step is kept, and in their place. It also keeps
// the run's last statement (what it wrote up to its latest flush), which
// says why a run that ends on a failure ended.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

class HeldConsole : public std::ostream {
 public:
  explicit HeldConsole(std::ostream& target);

  void hold();
  // Passes on what was held and stops holding.
  void pass_on();
  // Drops what was held and stops holding.
  void drop();

  // The text of the last flushed statement since forget_statement(), its
  // lines ended with '\n'; empty when there was none.
  const std::string& last_statement() const { return buffer_.last_statement; }
  void forget_statement() {
    buffer_.statement.clear();
    buffer_.last_statement.clear();
  }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::ostream& target) : target_(target) {}
    bool holding = false;
    std::string held;
    std::string statement, last_statement;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    std::ostream& target_;
  };

  std::ostream& target_;
  Buffer buffer_;
};
