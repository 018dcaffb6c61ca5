// The entry point of "tavrin": the global application object, then the
// framework's start-up, which runs the main dialog.
#include <cstdio>
#include <cstring>

#include "app/tavrin_app.h"
#include "io/thread_budget.h"
#include "res/resource.h"

CTavrinApp theApp;

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", TAVRIN_VERSION);
    return 0;
  }
  register_tavrin_resources();
  apply_thread_budget();
  return AfxWinMain(argc, argv);
}
