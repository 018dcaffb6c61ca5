// tavrin-cli markers INPUT [--output-dir DIR]: the marker run of "Marker
// deshake", headless. The run starts at the first frame, as if 'a' had been
// pressed at its prompt, and needs no camera.
#include <memory>

#include "cli/command.h"
#include "cli/command_options.h"

Command add_markers_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "markers",
      "re-align a video on its four blue markers (one per quadrant): every frame whose four "
      "markers are found is warped so that they return to those of the first frame, which is "
      "saved as \"init.jpg\"");
  command->add_option("INPUT", options.input, "the video file to re-align (-: standard input)")
      ->required();
  auto given = std::make_shared<CommandOptions>(*command, kMarkersCommand, options);
  return {command, [&options, given] {
            if (refuse(given->refused_value()) || refuse(given->refused_combination()) ||
                refuse_output_options(options.run))
              return kExitUsage;
            options.input = input_named(options.input);
            HeadlessHost host(options);
            return run_status(host, RunKind::kMarker, options.input);
          }};
}
