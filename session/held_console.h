// The console a run writes to. It passes every line on to the host's
// console, except while held: then the lines wait, and are passed on or
// dropped as a whole. A step taken ahead of its command is held, so its
// lines appear only if the step is kept, and in their place.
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

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::ostream& target) : target_(target) {}
    bool holding = false;
    std::string held;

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
