#include "app/console_setup.h"

#include <cstdio>

#include "platform/console.h"

void open_console() {
  // stdout keeps writing to descriptor 1, which now leads to the console;
  // std::cout goes through stdout (the streams stay synchronised).
  AllocConsole();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}
