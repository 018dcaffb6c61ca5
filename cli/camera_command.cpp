// tavrin-cli camera [--device N | --from FILE] [--output-dir DIR]: the camera
// run of "OpenCamera", until Ctrl-C or the end of the source; with --follow,
// the camera's path planned --latency seconds ahead.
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
  CLI::Option* latency = add_latency_option(*command, options.run);
  return {command, [&options, choice, latency] {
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
            if (options.run.crop_ratio > 0 && !options.run.follow) {
              std::cerr << "tavrin-cli: --crop-ratio needs --follow\n";
              return kExitUsage;
            }
            if (options.run.follow && options.run.border != Border::kBlack) {
              std::cerr << "tavrin-cli: --follow crops its own view, with no border; it takes "
                           "no --border\n";
              return kExitUsage;
            }
            if (options.run.follow && options.run.recover) {
              std::cerr << "tavrin-cli: --follow plans its own path through frames that do not "
                           "match a reference, so there is no reference for --recover to hold; "
                           "it takes no --recover\n";
              return kExitUsage;
            }
            if (latency->count() > 0 && !options.run.follow) {
              std::cerr << "tavrin-cli: --latency needs --follow\n";
              return kExitUsage;
            }
            HeadlessHost host(options);
            return run_status(host, RunKind::kCamera, options.camera);
          }};
}
