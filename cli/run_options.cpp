/*
 * Checks the output options before a run and returns the first problem as one line, or an empty
 * string. The preset and the report folder are checked for every run. After that the output name
 * decides: AVI output refuses the codec options, while other names must have a known extension and
 * a codec that their container takes.
 */
#include "cli/run_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

#include "io/container_writer.h"
#include "io/file_problems.h"
#include "report/motion_report.h"

namespace {

// The presets libx264 and libx265 both know, fastest first.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Lower-cases the last extension, dot included, so "a.b.MP4" gives ".mp4"; a name without one
// gives an empty string.
std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes beyond ASCII can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

std::string output_problem(const RunOptions& options) {
  if (std::find(std::begin(kPresets), std::end(kPresets), options.preset) == std::end(kPresets)) {
    std::string known;
    for (const char* preset : kPresets) known += (known.empty() ? "" : ", ") + std::string(preset);
    return "--preset " + options.preset + ": not a preset of the encoders (" + known + ")";
  }
  if (!options.plan.report_dir.empty()) {
    const std::string& dir = options.plan.report_dir;
    // The file list depends on the follow setting, so the check covers the files this plan would
    // write.
    const std::string why = why_no_folder(dir, motion_report_files(dir, options.plan.follow));
    if (!why.empty()) return "cannot write the report into " + dir + ": " + why;
  }
  const std::string& output = options.output;
  // The AVI files (the default's, -o .avi) are coded as the dialog codes
  // them: a codec option would be ignored without a word.
  const bool pim1 = output.empty() || lower_extension(output) == ".avi";
  if (pim1) {
    // Only the first option given is named, in the order codec, crf, preset.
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
  // A name without an extension, such as "out", is refused here too.
  if (extension != ".mp4" && extension != ".mkv" && extension != ".mov")
    return "-o " + output + ": the file name must end in .mp4, .mkv, .mov or .avi";
  // The codec chosen for the source, h264 or h265, fits each of the three.
  const std::string problem =
      container_problem(output, options.codec.empty() ? "h264" : options.codec);
  // An empty problem is returned without the prefix, since any text counts as a refusal.
  return problem.empty() ? problem : "-o " + output + ": " + problem;
}
