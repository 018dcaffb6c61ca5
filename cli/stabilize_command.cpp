// tavrin-cli stabilize INPUT [--output-dir DIR]: the file run of "OpenVideo".
#include "cli/command.h"

Command add_stabilize_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "stabilize",
      "stabilize a video file: corner features found on the first frame are tracked, and every "
      "frame is held to the view of the second");
  command->add_option("INPUT", options.input, "the video file to stabilize")->required();
  add_output_dir_option(*command, options);
  return {command, [&options] {
            HeadlessHost host(options);
            return run_status(host, RunKind::kFile, options.input);
          }};
}
