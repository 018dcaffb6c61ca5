#include "app/console_setup.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/cwnd.h"
#include "platform/win_app.h"

void open_console() {
  // stdout keeps writing to descriptor 1, which now leads to the console;
  // std::cout goes through stdout (the streams stay synchronised).
  if (!AllocConsole()) return;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  route_stderr_to_console();
  if (CWnd* main_window = AfxGetMainWnd()) place_console_beside(main_window->widget());
}
