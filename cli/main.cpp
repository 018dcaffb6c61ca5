// tavrin-cli: the runs of the dialog, headless, for batch work and tests.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "io/thread_budget.h"

namespace {

// SIGINT (Ctrl-C), SIGTERM (timeout, systemd, container runtimes) and SIGHUP
// end the run as Escape would: both files closed and playable.
void on_stop_signal(int signal) { HeadlessHost::request_stop(signal); }

// What nothing catches (a library's worker that cannot start another, memory
// that runs out before a run starts) ends the program with one line and
// status 1 instead of an abort.
[[noreturn]] void on_uncaught_exception() {
  std::string what = "an unknown error";
  if (const std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      what = "out of memory";
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  std::fprintf(stderr, "tavrin-cli: the run failed: %s\n", what.c_str());
  std::fflush(stdout);
  std::_Exit(kExitFailure);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(on_uncaught_exception);
  CLI::App app{
      "tavrin-cli: removes camera shake from video, without windows.\n"
      "Each run writes \"original.avi\" (the frames as read) and \"adjusted.avi\"\n"
      "(the compensated frames) into the output directory and prints its console\n"
      "lines on standard output; a progress line goes to standard error when it is\n"
      "a terminal.\n\n"
      "Exit status, and what the two files then hold:\n"
      "  0    the end of the input: every frame, both files complete\n"
      "  1    a failure (no feature left, no transform found, a change of frame\n"
      "       size, frames too small to track, an error while reading or\n"
      "       stabilizing): every frame up to it, both files closed and playable;\n"
      "       also whenever a file could not be created or written (a full disk,\n"
      "       an unwritable folder): the line that says so names the file\n"
      "  2    bad usage, an input that cannot be read, or an input that is one of\n"
      "       the outputs: no file was created or changed\n"
      "  130, 143, 129  stopped by Ctrl-C, SIGTERM or SIGHUP: every frame written\n"
      "       so far, both files closed and playable (the camera run ends with 0\n"
      "       on Ctrl-C, its normal end)"};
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
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, on_stop_signal);
  // A closed standard output (`| head -1`) ends the console lines, not the
  // run: writes then fail instead of killing the program.
  std::signal(SIGPIPE, SIG_IGN);
  // A limit on file sizes (ulimit -f) makes writes past it fail with EFBIG,
  // which the writers report as any failed write, instead of killing the
  // program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  apply_thread_budget();
  for (const Command& command : commands)
    if (command.parser->parsed()) return command.run();
  return kExitUsage;
}
