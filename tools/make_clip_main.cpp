// make-clip: writes the generated fixture clips to disk.
//   make-clip shaky OUT.avi [--truth T.csv] [--size WxH] [--frames N] [--seed S]
//                           [--movers K] [--shift P] [--angle D] [--codec FOURCC] [--fps F]
//                           [--foliage P] [--garden P] [--walkers K] [--jolts SHARE] [--still]
//                           [--cut FRAME] [--black A[-B],...] [--rolling-shutter F]
//                           [--near A-B] [--close-subject]
//   make-clip shake IN OUT.avi [--truth T.csv] [--seed S] [--shift P] [--angle D]
//                              [--scale F] [--codec FOURCC] [--fps F]
//   make-clip moving OUT.avi [--truth T.csv] [--move still|pan|walk|zoom] [--size WxH]
//                            [--frames N] [--seed S] [--shake P] [--angle D] [--codec FOURCC]
//                            [--fps F] [--plain A[-B],...] [--rolling-shutter F]
//                            [--shake-growth G --growth A-B] [--walkers N]
//   make-clip markers OUT.avi [--truth T.csv] [--size WxH] [--frames N] [--seed S]
//                             [--codec FOURCC] [--fps F]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "tools/clip_writer.h"
#include "tools/marker_clip.h"
#include "tools/moving_camera.h"
#include "tools/shaken_footage.h"
#include "tools/shaken_scene.h"

namespace {

// What every kind of clip is written with.
struct ClipFiles {
  // An empty `truth` means that no truth file was asked for. `size` and `codec` stay text until
  // they are checked after the parse.
  std::string out, truth, size = "640x480", codec = "FFV1";
  double fps = 20.0;
};

// CLI11 keeps references to these variables and fills them during the parse, so they must outlive
// it. The defaults shown in the help are the values they hold when this runs.
void add_clip_options(CLI::App& command, ClipFiles& files, int& frames, uint64_t& seed,
                      const std::string& truth_help) {
  command.add_option("OUT", files.out, "video file to write")->required();
  command.add_option("--truth", files.truth, truth_help);
  command.add_option("--size", files.size, "frame size, WxH")->capture_default_str();
  command.add_option("--frames", frames, "number of frames")->capture_default_str();
  command.add_option("--seed", seed, "random seed")->capture_default_str();
  command.add_option("--codec", files.codec, "four-character codec code (FFV1 is lossless)")
      ->capture_default_str();
  command.add_option("--fps", files.fps, "frames per second")->capture_default_str();
}

void add_readout_option(CLI::App& command, double& readout) {
  command
      .add_option("--rolling-shutter", readout,
                  "a rolling shutter: each row read at its own time, the last a share F of the "
                  "frame time after the first (0 to 1; 0: a global shutter)")
      ->check(CLI::Range(0.0, 1.0));
}

// 0 stands for a code that is not four characters long, and main turns it into exit status 2.
// Nothing else about the code is checked here.
int fourcc_of(const std::string& code) {
  if (code.size() != 4) return 0;
  return cv::VideoWriter::fourcc(code[0], code[1], code[2], code[3]);
}

// "0,40-45": frame 0 and frames 40 to 45.
bool parse_frames(const std::vector<std::string>& items, std::vector<int>& frames) {
  // Frames are added in the order given, duplicates included. A bad item ends the loop but leaves
  // the frames of earlier items in the list, so a caller must drop it on false.
  for (const std::string& item : items) {
    int first = 0, last = 0;
    char end = 0;
    // The trailing %c catches leftover text: "40-45" fills two fields and is taken, while "40-45x"
    // fills three and is refused by both patterns. "7" fills one field here and goes on to the
    // single-frame pattern.
    if (std::sscanf(item.c_str(), "%d-%d%c", &first, &last, &end) == 2) {
    } else if (std::sscanf(item.c_str(), "%d%c", &first, &end) == 1) {
      last = first;
    } else {
      return false;
    }
    // "-5" reads as the number -5 and is refused here, as is a backward range such as "45-40".
    // Every accepted item thus adds at least one frame, which main relies on for --growth.
    if (first < 0 || last < first) return false;
    for (int i = first; i <= last; ++i) frames.push_back(i);
  }
  return true;
}

// Reads both numbers straight into `size`, so a refused text such as "640x0" has already changed
// it; the callers stop on false.
bool parse_size(const std::string& text, cv::Size& size) {
  return std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) == 2 && size.width > 0 &&
         size.height > 0;
}

// Writes the video, then the truth if asked for; the exit status.
int write_files(const ClipFiles& files,
                const std::function<bool(const std::string&, int, double)>& write_video,
                const std::function<bool(const std::string&)>& write_truth) {
  if (!write_video(files.out, fourcc_of(files.codec), files.fps)) {
    std::fprintf(stderr, "make-clip: cannot write %s\n", files.out.c_str());
    return 1;
  }
  // The short circuit keeps write_truth from being called with an empty path. When the truth
  // fails, the status is 1 although the video is already written.
  if (!files.truth.empty() && !write_truth(files.truth)) {
    std::fprintf(stderr, "make-clip: cannot write %s\n", files.truth.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Declares the options of all subcommands, parses, then checks the values and writes the one clip
// asked for. The exit status is 2 for a value refused by the checks here, 1 for a failed write and
// 0 for success; errors found during the parse get CLI11's own codes.
int main(int argc, char** argv) {
  CLI::App app{"Writes generated fixture clips: a textured scene shaken by known transforms."};
  // Exactly one subcommand must be given. The last part of main leans on this: what is not shake,
  // moving or markers must be shaky.
  app.require_subcommand(1);

  auto* shaky = app.add_subcommand("shaky", "a shaken textured scene, with its true transforms");
  ClipFiles shaky_files;
  ShakeOptions shake;
  add_clip_options(*shaky, shaky_files, shake.frames, shake.seed,
                   "CSV file of the true transforms");
  shaky->add_option("--movers", shake.movers, "moving discs in the scene")->capture_default_str();
  shaky->add_option("--shift", shake.max_shift, "largest shift, pixels")->capture_default_str();
  shaky->add_option("--angle", shake.max_angle, "largest turn, degrees")->capture_default_str();
  shaky->add_option("--foliage", shake.foliage,
                    "a tree over about half the view whose leaves sway up to this, pixels");
  shaky->add_option("--garden", shake.garden,
                    "a garden in the wind over most of the view whose leaves sway up to this, "
                    "pixels (several scales, blur, flickering light)");
  shaky->add_option("--walkers", shake.walkers, "textured figures walking across the scene");
  shaky->add_option("--jolts", shake.jolts,
                    "share of frames that jolt to 50-100% of the largest shake (the rest stay "
                    "within a quarter of it)");
  shaky->add_flag("--still", shake.still, "no shake at all");
  shaky->add_option("--cut", shake.cut, "frame where the footage cuts to another scene");
  std::vector<std::string> black_frames;
  shaky->add_option("--black", black_frames, "all-zero frames, e.g. 0 or 40-45 or 0,40-45")
      ->delimiter(',');
  add_readout_option(*shaky, shake.readout);
  std::string near_frames;
  shaky->add_option("--near", near_frames,
                    "frames A-B in which something close before the lens (a hand) passes, "
                    "covering up to half the frame");
  shaky->add_flag("--close-subject", shake.close_subject,
                  "a subject in close-up over most of the view that moves on its own");

  auto* footage = app.add_subcommand("shake", "a given clip shaken by known transforms");
  std::string footage_in, footage_out, footage_truth, footage_codec = "FFV1";
  double footage_fps = 20;
  FootageShake footage_shake;
  // Positionals are filled in the order they are added, so IN has to be declared before OUT.
  footage->add_option("IN", footage_in, "video file to shake")->required();
  footage->add_option("OUT", footage_out, "video file to write")->required();
  footage->add_option("--truth", footage_truth, "CSV file of the true transforms");
  footage->add_option("--seed", footage_shake.seed, "random seed")->capture_default_str();
  footage->add_option("--shift", footage_shake.max_shift, "largest shift, pixels")
      ->capture_default_str();
  footage->add_option("--angle", footage_shake.max_angle, "largest turn, degrees")
      ->capture_default_str();
  footage->add_option("--scale", footage_shake.max_scale, "largest change of scale, share")
      ->capture_default_str();
  footage->add_option("--codec", footage_codec, "four-character codec code (FFV1 is lossless)")
      ->capture_default_str();
  footage->add_option("--fps", footage_fps, "frames per second")->capture_default_str();

  auto* markers = app.add_subcommand(
      "markers", "four blue markers on light cards, shaken, some frames with one hidden");
  ClipFiles marker_files;
  MarkerClipOptions marker;
  add_clip_options(*markers, marker_files, marker.frames, marker.seed,
                   "CSV file of the true marker positions");

  auto* moving = app.add_subcommand(
      "moving", "a camera that pans, walks or zooms along a smooth path, with hand shake");
  ClipFiles moving_files;
  // Has to be set before add_clip_options, or the help would show 20 as the default.
  moving_files.fps = 30;
  MovingCameraOptions camera;
  // This word decides the default move: parse_camera_move overwrites camera.move, so changing the
  // default in MovingCameraOptions alone has no effect here.
  std::string move = "pan";
  add_clip_options(*moving, moving_files, camera.frames, camera.seed,
                   "CSV file of the intended and the shot views");
  moving->add_option("--move", move, "still, pan, walk or zoom")->capture_default_str();
  moving->add_option("--shake", camera.shake_px, "largest hand shake per axis at 1280 wide, px")
      ->capture_default_str();
  moving->add_option("--angle", camera.shake_deg, "largest roll of the shake, degrees")
      ->capture_default_str();
  std::vector<std::string> plain_frames;
  moving->add_option("--plain", plain_frames, "frames (A or A-B) shown as one flat grey")
      ->delimiter(',');
  add_readout_option(*moving, camera.readout);
  moving
      ->add_option("--shake-growth", camera.shake_growth,
                   "the shake grows to this many times its size over --growth's frames")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  std::string growth = "0-0";
  moving->add_option("--growth", growth, "frames A-B over which the shake grows")
      ->capture_default_str();
  moving->add_option("--walkers", camera.walkers, "figures that walk across the scene")
      ->capture_default_str();

  // The macro returns from main on a parse error and on --help, so the code below sees only a
  // command line that CLI11 accepted.
  CLI11_PARSE(app, argc, argv);

  if (footage->parsed()) {
    if (fourcc_of(footage_codec) == 0) {
      std::fprintf(stderr, "make-clip: bad --codec\n");
      return 2;
    }
    std::string error;
    // One call takes the paths of the video and of the truth and gives its reason for a failure as
    // text, so write_files is not used here.
    if (!shake_footage(footage_in, footage_out, fourcc_of(footage_codec), footage_fps,
                       footage_truth, footage_shake, &error)) {
      std::fprintf(stderr, "make-clip: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (moving->parsed()) {
    std::vector<int> growth_span;
    // Apart from the codec's, these checks also convert: they fill `camera` and growth_span, so
    // they must run before the MovingCamera is built. The first failure skips the rest, but then
    // the run ends anyway.
    if (!parse_size(moving_files.size, camera.size) || fourcc_of(moving_files.codec) == 0 ||
        !parse_camera_move(move, camera.move) || !parse_frames(plain_frames, camera.plain) ||
        !parse_frames({growth}, growth_span)) {
      std::fprintf(stderr, "make-clip: bad --size, --codec, --move, --plain or --growth\n");
      return 2;
    }
    // parse_frames lists every frame of the range, so "30-60" gives 31 entries with 30 in front
    // and 60 at the back. The default "0-0" gives the single frame 0 for both ends.
    camera.growth_from = growth_span.front();
    camera.growth_to = growth_span.back();
    // The tremors' frequencies are in Hz, so the camera needs the file's own frame rate; with
    // another one the shake would play too fast or too slow.
    camera.fps = moving_files.fps;
    const MovingCamera clip(camera);
    return write_files(
        moving_files,
        [&](const std::string& p, int c, double f) {
          return write_frames(p, c, f, clip.size(), clip.frames(),
                              [&](int i) { return clip.frame(i); });
        },
        [&](const std::string& p) { return write_camera_truth_csv(clip, p); });
  }

  // Only markers and shaky get this far. `size` refers into the chosen clip's options, so
  // parse_size writes directly to what the constructor reads later.
  const ClipFiles& files = markers->parsed() ? marker_files : shaky_files;
  cv::Size& size = markers->parsed() ? marker.size : shake.size;
  if (!parse_size(files.size, size) || fourcc_of(files.codec) == 0) {
    std::fprintf(stderr, "make-clip: bad --size or --codec\n");
    return 2;
  }
  // For markers the list is empty, as --black belongs to shaky, and an empty list passes.
  if (!parse_frames(black_frames, shake.black)) {
    std::fprintf(stderr, "make-clip: bad --black\n");
    return 2;
  }
  if (!near_frames.empty() &&
      std::sscanf(near_frames.c_str(), "%d-%d", &shake.near_first, &shake.near_last) != 2) {
    std::fprintf(stderr, "make-clip: bad --near\n");
    return 2;
  }
  if (markers->parsed()) {
    const MarkerClip clip(marker);
    return write_files(
        files,
        [&](const std::string& p, int c, double f) { return write_marker_clip(clip, p, c, f); },
        [&](const std::string& p) { return write_marker_truth_csv(clip, p); });
  }
  const ShakenScene scene(shake);
  return write_files(
      files, [&](const std::string& p, int c, double f) { return write_clip(scene, p, c, f); },
      [&](const std::string& p) { return write_truth_csv(scene, p); });
}
