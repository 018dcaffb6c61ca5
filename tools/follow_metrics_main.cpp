// follow-metrics: how well a video follows the intended path of a generated
// moving camera (make-clip moving, with the same options), from the video
// alone; --input measures the shot clip's own shake from its truth.
//   follow-metrics VIDEO --move pan --size 1280x720 --frames 300 [--seed S]
//                  [--shake P] [--angle D] [--fps F] [--input]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <opencv2/videoio.hpp>

#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"

int main(int argc, char** argv) {
  CLI::App app{"Measures how well a video follows a generated camera's intended path."};
  std::string video, move = "pan", size = "640x360";
  bool input = false;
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
  CLI11_PARSE(app, argc, argv);
  if (std::sscanf(size.c_str(), "%dx%d", &options.size.width, &options.size.height) != 2 ||
      !parse_camera_move(move, options.move)) {
    std::fprintf(stderr, "follow-metrics: bad --size or --move\n");
    return 2;
  }
  const MovingCamera camera(options);
  if (input) {
    print_figures(input_figures(camera), std::cout);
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
