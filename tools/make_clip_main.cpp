// make-clip: writes the generated fixture clips to disk.
//   make-clip shaky OUT.avi [--truth T.csv] [--size WxH] [--frames N] [--seed S]
//                           [--movers K] [--codec FOURCC] [--fps F]
//   make-clip markers OUT.avi [--truth T.csv] [--size WxH] [--frames N] [--seed S]
//                             [--codec FOURCC] [--fps F]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <opencv2/videoio.hpp>

#include "tools/clip_writer.h"
#include "tools/marker_clip.h"
#include "tools/shaken_scene.h"

namespace {

int fourcc_of(const std::string& code) {
  if (code.size() != 4) return 0;
  return cv::VideoWriter::fourcc(code[0], code[1], code[2], code[3]);
}

bool parse_size(const std::string& text, cv::Size& size) {
  return std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) == 2 && size.width > 0 &&
         size.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes generated fixture clips: a textured scene shaken by known transforms."};
  app.require_subcommand(1);

  auto* shaky = app.add_subcommand("shaky", "a shaken textured scene, with its true transforms");
  std::string out, truth, size_text = "640x480", codec = "FFV1";
  ShakeOptions options;
  double fps = 20.0;
  shaky->add_option("OUT", out, "video file to write")->required();
  shaky->add_option("--truth", truth, "CSV file of the true transforms");
  shaky->add_option("--size", size_text, "frame size, WxH")->capture_default_str();
  shaky->add_option("--frames", options.frames, "number of frames")->capture_default_str();
  shaky->add_option("--seed", options.seed, "random seed")->capture_default_str();
  shaky->add_option("--movers", options.movers, "moving discs in the scene")->capture_default_str();
  shaky->add_option("--shift", options.max_shift, "largest shift, pixels")->capture_default_str();
  shaky->add_option("--angle", options.max_angle, "largest turn, degrees")->capture_default_str();
  shaky->add_option("--codec", codec, "four-character codec code (FFV1 is lossless)")
      ->capture_default_str();
  shaky->add_option("--fps", fps, "frames per second")->capture_default_str();

  auto* markers = app.add_subcommand(
      "markers", "four blue markers on light cards, shaken, some frames with one hidden");
  std::string marker_out, marker_truth, marker_size = "640x480", marker_codec = "FFV1";
  MarkerClipOptions marker_options;
  double marker_fps = 20.0;
  markers->add_option("OUT", marker_out, "video file to write")->required();
  markers->add_option("--truth", marker_truth, "CSV file of the true marker positions");
  markers->add_option("--size", marker_size, "frame size, WxH")->capture_default_str();
  markers->add_option("--frames", marker_options.frames, "number of frames")->capture_default_str();
  markers->add_option("--seed", marker_options.seed, "random seed")->capture_default_str();
  markers->add_option("--codec", marker_codec, "four-character codec code (FFV1 is lossless)")
      ->capture_default_str();
  markers->add_option("--fps", marker_fps, "frames per second")->capture_default_str();

  CLI11_PARSE(app, argc, argv);

  if (markers->parsed()) {
    if (!parse_size(marker_size, marker_options.size) || fourcc_of(marker_codec) == 0) {
      std::fprintf(stderr, "make-clip: bad --size or --codec\n");
      return 2;
    }
    const MarkerClip clip(marker_options);
    if (!write_marker_clip(clip, marker_out, fourcc_of(marker_codec), marker_fps)) {
      std::fprintf(stderr, "make-clip: cannot write %s\n", marker_out.c_str());
      return 1;
    }
    if (!marker_truth.empty() && !write_marker_truth_csv(clip, marker_truth)) {
      std::fprintf(stderr, "make-clip: cannot write %s\n", marker_truth.c_str());
      return 1;
    }
    return 0;
  }

  if (!parse_size(size_text, options.size) || fourcc_of(codec) == 0) {
    std::fprintf(stderr, "make-clip: bad --size or --codec\n");
    return 2;
  }
  const ShakenScene scene(options);
  if (!write_clip(scene, out, fourcc_of(codec), fps)) {
    std::fprintf(stderr, "make-clip: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!truth.empty() && !write_truth_csv(scene, truth)) {
    std::fprintf(stderr, "make-clip: cannot write %s\n", truth.c_str());
    return 1;
  }
  return 0;
}
