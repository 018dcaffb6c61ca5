// tavrin-cli: the runs of the dialog, headless, for batch work and tests.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <vector>

#include "cli/command.h"
#include "io/thread_budget.h"

namespace {

void on_interrupt(int) { HeadlessHost::request_stop(); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "tavrin-cli: removes camera shake from video, without windows.\n"
      "Each run writes \"original.avi\" (the frames as read) and \"adjusted.avi\"\n"
      "(the compensated frames) into the output directory and prints its console\n"
      "lines on standard output; a progress line goes to standard error when it is\n"
      "a terminal.\n\n"
      "Exit status: 0 at the end of the input; 1 when the run stops on a failure\n"
      "(no feature left, no transform found, a change of frame size); 2 for bad\n"
      "usage or an input that cannot be read; 130 when stopped by Ctrl-C (the\n"
      "files then hold every frame written so far and are playable)."};
  app.set_version_flag("--version", std::string(TAVRIN_VERSION));
  app.require_subcommand(1);

  HeadlessOptions options;
  options.progress = isatty(STDERR_FILENO);
  const std::vector<Command> commands = {
      add_stabilize_command(app, options),
      add_markers_command(app, options),
      add_camera_command(app, options),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with 0; every usage error with 2.
    return app.exit(e) == 0 ? 0 : kExitUsage;
  }
  std::signal(SIGINT, on_interrupt);
  apply_thread_budget();
  for (const Command& command : commands)
    if (command.parser->parsed()) return command.run();
  return kExitUsage;
}
