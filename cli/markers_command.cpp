// tavrin-cli markers INPUT [--output-dir DIR]: the marker run of "Marker
// deshake", headless. The run starts at the first frame, as if 'a' had been
// pressed at its prompt, and needs no camera.
#include "cli/command.h"
#include "marker/marker_run.h"

namespace {

// Stands in for the camera the run requires: always there, never a frame.
class NoCamera : public FrameSource {
 public:
  bool is_opened() const override { return true; }
  bool read(cv::Mat&) override { return false; }
  cv::Size frame_size() const override { return {}; }
};

class MarkersHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  std::unique_ptr<FrameSource> open_camera() override { return std::make_unique<NoCamera>(); }
  // The start prompt is answered with 'a'; other waits are the usual ones.
  int wait_key(int delay_ms) override {
    if (delay_ms == 0 && !stop_requested()) return 'a';
    return HeadlessHost::wait_key(delay_ms);
  }
  bool stop_pending() override { return stop_requested(); }
};

}  // namespace

Command add_markers_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "markers",
      "re-align a video on its four blue markers (one per quadrant): every frame whose four "
      "markers are found is warped so that they return to those of the first frame, which is "
      "saved as \"init.jpg\"");
  command->add_option("INPUT", options.input, "the video file to re-align")->required();
  add_output_dir_option(*command, options);
  return {command, [&options] {
            MarkersHost host(options);
            return file_run_status(marker_run(host), options.input);
          }};
}
