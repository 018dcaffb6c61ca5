// tavrin-cli camera [--device N | --from FILE] [--output-dir DIR]: the camera
// run of "OpenCamera", until Ctrl-C or the end of the source.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/command.h"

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
  auto choice = std::make_shared<Choice>();
  auto* device_option =
      command->add_option("--device", choice->device, "camera index (V4L2) or device path");
  command->add_option("--from", choice->from, "a video file fed through the camera source")
      ->check(CLI::ExistingFile)
      ->excludes(device_option);
  add_output_dir_option(*command, options);
  add_output_options(*command, options.run);
  add_tracking_options(*command, options.run);
  return {command, [&options, choice] {
            if (!choice->from.empty()) {
              options.camera = std::filesystem::absolute(choice->from).string();
            } else if (!choice->device.empty()) {
              options.camera = choice->device;
            } else if (const char* named = std::getenv("TAVRIN_CAMERA")) {
              options.camera = named;
            }
            if (options.run.border == Border::kCrop) {
              std::cerr << "tavrin-cli: --border crop needs two passes over a file; a camera "
                           "gives its frames once\n";
              return kExitUsage;
            }
            if (refuse_output_options(options.run)) return kExitUsage;
            if (options.run.follow) {
              std::cerr << "tavrin-cli: --follow needs two passes over a file; a camera "
                           "gives its frames once\n";
              return kExitUsage;
            }
            HeadlessHost host(options);
            return run_status(host, RunKind::kCamera, options.camera);
          }};
}
