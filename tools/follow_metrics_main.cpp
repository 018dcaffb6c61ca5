// follow-metrics: how well a video follows the intended path of a generated
// moving camera (make-clip moving, with the same options), from the video
// alone; --input measures the shot clip's own shake from its truth,
// --reference a smoother that knows the true motion (the shot path smoothed
// with half gain at 30 frames). --original measures a run on real footage
// shaken by make-clip shake instead: the shake left against the unshaken
// original (--cuts: where its shots start; --per-frame: one line a frame).
//   follow-metrics VIDEO --move pan --size 1280x720 --frames 300 [--seed S]
//                  [--shake P] [--angle D] [--fps F] [--input | --reference]
//   follow-metrics VIDEO --original CLIP [--cuts 98,154,200] [--per-frame]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <opencv2/videoio.hpp>

#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"

namespace {

int measure_on_footage(const std::string& video, const std::string& original,
                       const std::vector<int>& cuts, bool per_frame) {
  cv::VideoCapture output(video), source(original);
  if (!output.isOpened() || !source.isOpened()) {
    std::fprintf(stderr, "follow-metrics: cannot read %s or %s\n", video.c_str(), original.c_str());
    return 2;
  }
  const double fps = source.get(cv::CAP_PROP_FPS) > 0 ? source.get(cv::CAP_PROP_FPS) : 30;
  auto next = [](cv::VideoCapture& capture) {
    cv::Mat frame;
    capture.read(frame);
    return frame;
  };
  const FootageFigures f = measure_footage([&](int) { return next(source); },
                                           [&](int) { return next(output); }, fps, cuts);
  if (per_frame)
    for (int t = 0; t < f.frames; ++t)
      std::cout << "frame " << t << " " << f.frame_jitter_px[t] << " px\n";
  std::cout << "frames " << f.frames << " (" << f.measured << " measured)  jitter " << f.jitter_px
            << " px  view " << f.view_share << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures how well a video follows a generated camera's intended path."};
  std::string video, move = "pan", size = "640x360";
  bool input = false, reference = false, per_frame = false;
  std::string original;
  std::vector<int> cuts;
  MovingCameraOptions options;
  app.add_option("VIDEO", video, "the output to measure");
  app.add_option("--move", move, "still, pan, walk or zoom")->capture_default_str();
  app.add_option("--size", size, "frame size, WxH")->capture_default_str();
  app.add_option("--frames", options.frames, "number of frames")->capture_default_str();
  app.add_option("--seed", options.seed, "random seed")->capture_default_str();
  app.add_option("--shake", options.shake_px, "largest shake at 1280 wide, px")
      ->capture_default_str();
  app.add_option("--angle", options.shake_deg, "largest roll, degrees")->capture_default_str();
  app.add_option("--fps", options.fps, "frames per second")->capture_default_str();
  app.add_flag("--input", input, "the shot clip's own figures, from its truth");
  app.add_flag("--reference", reference,
               "a smoother that knows the true motion: the shot path smoothed with half gain at "
               "30 frames");
  app.add_option("--original", original, "the unshaken footage VIDEO was shaken from");
  app.add_option("--cuts", cuts, "with --original: the frames that start a shot")->delimiter(',');
  app.add_flag("--per-frame", per_frame, "with --original: each frame's shake left");
  CLI11_PARSE(app, argc, argv);
  if (!original.empty()) return measure_on_footage(video, original, cuts, per_frame);
  if (std::sscanf(size.c_str(), "%dx%d", &options.size.width, &options.size.height) != 2 ||
      !parse_camera_move(move, options.move)) {
    std::fprintf(stderr, "follow-metrics: bad --size or --move\n");
    return 2;
  }
  const MovingCamera camera(options);
  if (input || reference) {
    print_figures(input ? input_figures(camera) : smoothed_truth_figures(camera), std::cout);
    return 0;
  }
  cv::VideoCapture capture(video);
  if (!capture.isOpened()) {
    std::fprintf(stderr, "follow-metrics: cannot read %s\n", video.c_str());
    return 2;
  }
  const FollowFigures figures = measure_follow(camera, [&](int) {
    cv::Mat frame;
    capture.read(frame);
    return frame;
  });
  print_figures(figures, std::cout);
  return figures.frames == camera.frames() ? 0 : 1;
}
