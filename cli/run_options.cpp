#include "cli/run_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>

#include "io/container_writer.h"
#include "io/file_problems.h"
#include "report/motion_report.h"

namespace {

// The presets libx264 and libx265 both know, fastest first.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// CLI::Range with nan kept out: nan compares false with both ends, so the
// range would take it and the option would count as not given.
CLI::Validator range_of(double min, double max) {
  CLI::Validator range = CLI::Range(min, max);
  return CLI::Validator(
      [min, max](std::string& input) {
        double value = 0;
        if (CLI::detail::lexical_cast(input, value) && value >= min && value <= max)
          return std::string();
        return "Value " + input + " not in range " + std::to_string(min) + " to " +
               std::to_string(max);
      },
      range.get_description());
}

}  // namespace

std::string output_problem(const RunOptions& options) {
  if (std::find(std::begin(kPresets), std::end(kPresets), options.preset) == std::end(kPresets)) {
    std::string known;
    for (const char* preset : kPresets) known += (known.empty() ? "" : ", ") + std::string(preset);
    return "--preset " + options.preset + ": not a preset of the encoders (" + known + ")";
  }
  if (!options.report_dir.empty()) {
    const std::string& dir = options.report_dir;
    const std::string why = why_no_folder(dir, motion_report_files(dir, options.follow));
    if (!why.empty()) return "cannot write the report into " + dir + ": " + why;
  }
  const std::string& output = options.output;
  // The AVI files (the default's, -o .avi) are coded as the dialog codes
  // them: a codec option would be ignored without a word.
  const bool pim1 = output.empty() || lower_extension(output) == ".avi";
  if (pim1) {
    const std::string given = !options.codec.empty() ? "--codec " + options.codec
                              : options.crf_given    ? std::string("--crf")
                              : options.preset_given ? std::string("--preset")
                                                     : std::string();
    if (given.empty()) return {};
    return given + " is for -o with .mp4, .mkv or .mov: " +
           (output.empty() ? std::string("without -o the run writes the dialog's AVI files")
                           : "-o " + output + " is PIM1 (MPEG-1 in AVI)") +
           ", coded as the dialog codes them";
  }
  const std::string extension = lower_extension(output);
  if (extension != ".mp4" && extension != ".mkv" && extension != ".mov")
    return "-o " + output + ": the file name must end in .mp4, .mkv, .mov or .avi";
  // The codec chosen for the source, h264 or h265, fits each of the three.
  const std::string problem =
      container_problem(output, options.codec.empty() ? "h264" : options.codec);
  return problem.empty() ? problem : "-o " + output + ": " + problem;
}

void add_output_options(CLI::App& command, RunOptions& options) {
  command.add_option("-o,--output", options.output,
                     "write only the stabilized video, to FILE, in place of the two PIM1 files; "
                     "the container follows the extension (.mp4, .mkv, .mov; .avi: PIM1), with "
                     "the source's frame rate and time stamps, its audio and subtitles copied "
                     "and its metadata kept. Example: -o out.mp4");
  command.add_option("--codec", options.codec, "video codec of -o: h264, h265 or ffv1")
      ->check(CLI::IsMember({"h264", "h265", "ffv1"}))
      ->default_str("h264; h265 for a source of more than 8 bits");
  command.add_option("--crf", options.crf, "quality of -o for h264 and h265 (0 best, 51 worst)")
      ->check(CLI::Range(0, 51))
      ->capture_default_str()
      ->each([&options](const std::string&) { options.crf_given = true; });
  command.add_option("--preset", options.preset, "encoder preset of -o (ultrafast ... veryslow)")
      ->capture_default_str()
      ->each([&options](const std::string&) { options.preset_given = true; });
  command.add_flag("--strict-streams", options.strict_streams,
                   "a stream of the source that -o cannot keep, not even converted (a second "
                   "video, data, subtitles or sound its container cannot hold), ends the run "
                   "with status 2 before anything is written, in place of one line that says "
                   "it is left out");
}

void add_tracking_options(CLI::App& command, RunOptions& options) {
  const std::map<std::string, Border> borders = {
      {"black", Border::kBlack}, {"fill", Border::kFill}, {"crop", Border::kCrop}};
  command
      .add_option("--border", options.border,
                  "what the uncovered border becomes: black; fill (from earlier frames, black "
                  "only where no frame showed the place yet; with --follow on a file, a wider "
                  "crop filled from the frames before and after); crop (the largest centred "
                  "rectangle every frame covers, scaled back to the frame size: two passes). "
                  "Example: --border fill")
      ->transform(CLI::CheckedTransformer(borders, CLI::ignore_case))
      ->default_str("black");
  command.add_flag("--recover", options.recover,
                   "where the run would end (no feature left, no transform), find features anew "
                   "and go on with the same view, one console line each time (not with --follow, "
                   "which holds no reference)");
  command.add_flag("--precise", options.precise,
                   "measure the motion more carefully (for leaves, crowds, hard jolts, cuts): "
                   "the same view and outputs; a frame whose estimate cannot be trusted is said "
                   "so on the console and written with the last trusted estimate; a cut starts "
                   "a new reference. About 1.1 times slower");
  command.add_flag("--follow", options.follow,
                   "follow a camera that pans, walks or zooms: the shake is taken out along a "
                   "smooth planned path, at a fixed crop scaled back to the frame size, with no "
                   "black border (two passes over a file; over a camera, planned --latency ahead)");
  command
      .add_option("--crop-ratio", options.crop_ratio,
                  "with --follow: the share of the width and height kept (default: the largest "
                  "that leaves the path room to be smooth, from the measured shake). Example: "
                  "--crop-ratio 0.9")
      ->check(range_of(0.5, 1.0));
  command.add_option("--report", options.report_dir,
                     "write motion.csv, summary.json, motion.png and motion.svg (the shake "
                     "removed and what is left) into DIR; with --follow on a file also the "
                     "measured and planned path (path.png, path.svg). Example: --report report/");
}

CLI::Option* add_latency_option(CLI::App& command, RunOptions& options) {
  return command
      .add_option("--latency", options.latency_s,
                  "with --follow: how far ahead of each written frame the path is planned, in "
                  "seconds of the camera's frames; each frame is written that much later "
                  "(default 1). Example: --latency 0.5")
      ->check(range_of(0.0, 10.0));
}

CLI::Option* add_rolling_shutter_option(CLI::App& command, RunOptions& options) {
  return command
      .add_option_function<std::string>(
          "--rolling-shutter",
          [&options](const std::string& text) {
            if (!parse_rolling_shutter(text, options.rolling_shutter))
              throw CLI::ValidationError("--rolling-shutter",
                                         text + ": not auto, off or a readout from 0 to 1");
          },
          "with --follow: the camera read its sensor row by row (phones, action cameras); "
          "every row is put back to the time of its frame's middle row. F, from 0 to 1: the "
          "time from the first row to the last, as a share of the frame time. Example: "
          "--rolling-shutter 0.8")
      ->default_str("off");
}

std::string rolling_shutter_problem(const RunOptions& options) {
  const RollingShutter& choice = options.rolling_shutter;
  if (!choice.on()) return {};
  if (!options.follow) return "--rolling-shutter needs --follow";
  if (options.border == Border::kFill) return "--rolling-shutter does not take --border fill yet";
  return {};
}
