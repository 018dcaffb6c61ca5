/*
 * Holds the command line's options as data: an entry ties the names to a member of an option
 * struct, to the set of commands that take the option and to its help, and chained calls add
 * checks, defaults and examples. The fields are pointers to members, which name a place and no
 * object, so the table carries no value of a run. The list is built on the first call of
 * option_table() and is read-only from then on.
 */
#include "cli/option_table.h"

namespace {

// The set given to an entry decides which commands it belongs to: those with kEveryCommand also
// carry the markers bit, those with kTrackingCommands only the stabilize and camera bits, and
// --latency the camera bit alone. A help text whose entry has an example ends with a full stop,
// because the example follows it as a sentence of its own; the others end without one. A new entry
// has to keep to both. The type of the field matters too: parsed_by takes the member out of the
// variant by the parser's value type, and std::get throws when the two differ.
std::vector<OptionEntry> declared_options() {
  // Each chain works on a temporary and returns a reference to it; the list copies the entry
  // before the temporary is gone at the end of the return statement. The names, help and example
  // are kept as bare pointers, which stay valid in the copies because they point to string
  // literals. Text built at run time would dangle there.
  return {
      OptionEntry("--output-dir", &HeadlessOptions::output_dir, kEveryCommand,
                  "where \"original.avi\" and \"adjusted.avi\" go (default: the current "
                  "directory)")
          .existing_folder(),
      OptionEntry("-o,--output", &RunOptions::output, kEveryCommand,
                  "write only the stabilized video, to FILE, in place of the two PIM1 files; the "
                  "container follows the extension (.mp4, .mkv, .mov; .avi: PIM1), with the "
                  "source's frame rate and time stamps, its audio and subtitles copied and its "
                  "metadata kept.")
          .example("out.mp4"),
      OptionEntry("--codec", &RunOptions::codec, kEveryCommand,
                  "video codec of -o: h264, h265 or ffv1")
          .one_of({"h264", "h265", "ffv1"})
          .shows_default("h264; h265 for a source of more than 8 bits"),
      OptionEntry("--crf", &RunOptions::crf, kEveryCommand,
                  "quality of -o for h264 and h265 (0 best, 51 worst)")
          .range(0, 51)
          .shows_default()
          .marks_given(&RunOptions::crf_given),
      OptionEntry("--preset", &RunOptions::preset, kEveryCommand,
                  "encoder preset of -o (ultrafast ... veryslow)")
          .shows_default()
          .marks_given(&RunOptions::preset_given),
      OptionEntry("--strict-streams", &RunOptions::strict_streams, kEveryCommand,
                  "a stream of the source that -o cannot keep, not even converted (a second video, "
                  "data, subtitles or sound its container cannot hold), ends the run with status 2 "
                  "before anything is written, in place of one line that says it is left out"),
      OptionEntry("--border", &RunPlan::border, kTrackingCommands,
                  "what the uncovered border becomes: black; fill (from earlier frames, black only "
                  "where no frame showed the place yet; with --follow on a file, a wider crop "
                  "filled from the frames before and after); crop (the largest centred rectangle "
                  "every frame covers, scaled back to the frame size: two passes).")
          .named<Border>(
              {{"black", Border::kBlack}, {"fill", Border::kFill}, {"crop", Border::kCrop}})
          .shows_default("black")
          .example("fill"),
      OptionEntry("--recover", &RunPlan::recover, kTrackingCommands,
                  "where the run would end (no feature left, no transform), find features anew and "
                  "go on with the same view, one console line each time (not with --follow, which "
                  "holds no reference)"),
      OptionEntry(
          "--precise", &RunPlan::precise, kTrackingCommands,
          "measure the motion more carefully (for leaves, crowds, hard jolts, cuts): the "
          "same view and outputs; a frame whose estimate cannot be trusted is said so on the "
          "console and written with the last trusted estimate; a cut starts a new "
          "reference. About 1.1 times slower"),
      OptionEntry(
          "--follow", &RunPlan::follow, kTrackingCommands,
          "follow a camera that pans, walks or zooms: the shake is taken out along a smooth "
          "planned path, at a fixed crop scaled back to the frame size, with no black border "
          "(two passes over a file; over a camera, planned --latency ahead)"),
      OptionEntry(
          "--crop-ratio", &RunPlan::crop_ratio, kTrackingCommands,
          "with --follow: the share of the width and height kept (default: the largest that "
          "leaves the path room to be smooth, from the measured shake).")
          .range(0.5, 1.0)
          .example("0.9"),
      OptionEntry(
          "--report", &RunPlan::report_dir, kTrackingCommands,
          "write motion.csv, summary.json, motion.png and motion.svg (the shake removed and "
          "what is left) into DIR; with --follow on a file also the measured and planned "
          "path (path.png, path.svg).")
          .example("report/"),
      OptionEntry("--latency", &RunPlan::latency_s, kCameraCommand,
                  "with --follow: how far ahead of each written frame the path is planned, in "
                  "seconds of the camera's frames; each frame is written that much later (default "
                  "1).")
          .range(0.0, 10.0)
          .example("0.5"),
      OptionEntry(
          "--rolling-shutter", &RunPlan::rolling_shutter, kTrackingCommands,
          "the camera read its sensor row by row (phones, action cameras); every row is put "
          "back to the time of its frame's middle row. F, from 0 to 1: the time from the first "
          "row to the last, as a share of the frame time; auto: estimated from the footage.")
          .parsed_by(parse_rolling_shutter, "not auto, off or a readout from 0 to 1")
          .shows_default("off")
          .example("0.8"),
  };
}

}  // namespace

// The static local is initialized once, even when several threads make the first call, and later
// calls return the same vector. As it is const and never rebuilt, references to its entries stay
// valid until the statics are destroyed at exit.
const std::vector<OptionEntry>& option_table() {
  static const std::vector<OptionEntry> table = declared_options();
  return table;
}
