// tavrin-cli camera [--device N | --from FILE] [--output-dir DIR]: the camera
// run of "OpenCamera", until Ctrl-C or the end of the source; with --follow,
// the camera's path planned --latency seconds ahead.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/command.h"
#include "cli/command_options.h"

// The parser fills the choice while it reads the command line; the returned callback runs after
// that and settles the camera before it checks the options.
Command add_camera_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "camera",
      "stabilize the live camera until Ctrl-C (which closes both files, playable) or until the "
      "camera stops delivering frames. Without --device or --from the camera is what the "
      "TAVRIN_CAMERA environment variable names (an index, a device path, or a video file "
      "standing in for a camera), else camera 0");
  struct Choice {
    std::string device, from;
  };
  // Shared with the callback, because CLI11 writes into these strings after this function has
  // returned.
  auto choice = std::make_shared<Choice>();
  auto* device_option =
      command->add_option("--device", choice->device, "camera index (V4L2) or device path");
  command->add_option("--from", choice->from, "a video file fed through the camera source")
      ->check(CLI::ExistingFile)
      ->excludes(device_option);
  auto given = std::make_shared<CommandOptions>(*command, kCameraCommand, options);
  return {command, [&options, choice, given] {
            // The order is --from, --device, then TAVRIN_CAMERA; with none of them options.camera
            // stays as it was.
            if (!choice->from.empty()) {
              // An absolute path can't be taken for a camera index: a file named "0" becomes
              // "/dir/0".
              options.camera = std::filesystem::absolute(choice->from).string();
            } else if (!choice->device.empty()) {
              options.camera = choice->device;
            } else if (const char* named = std::getenv("TAVRIN_CAMERA")) {
              options.camera = named;
            }
            // The || stops at the first refusal, so one line at most is printed, and values
            // refused on their own come before combinations.
            if (refuse(given->refused_value()) || refuse_output_options(options.run) ||
                refuse(given->refused_combination()))
              return kExitUsage;
            HeadlessHost host(options);
            return run_status(host, RunKind::kCamera, options.camera);
          }};
}
