// What tavrin-cli adds to a run when asked: the border step (--border fill
// or crop, the crop measured in a first pass) and the motion report
// (--report DIR), both fed by the session's view of every frame.
#pragma once

#include <ostream>
#include <vector>

#include "cli/crop_replay.h"
#include "cli/run_options.h"
#include "report/motion_report.h"
#include "session/run_session.h"
#include "stabilize/border_crop.h"
#include "stabilize/border_fill.h"

class RunExtras {
 public:
  explicit RunExtras(const RunOptions& options) : options_(options) {}

  // The first pass of --border crop: keeps what became of every frame.
  SessionOptions analysis_options();
  // Picks the crop from what the first pass kept, which ended with `end`;
  // says so when no rectangle is covered by every frame (the border then
  // stays black). The next session_options() replay the first pass.
  void choose_crop(RunEnd end, std::ostream& console);
  // The pass that writes: the border step and the report's observer.
  SessionOptions session_options();
  // Writes the report, if one was asked for; false, said on the console,
  // when it could not be written.
  bool write_report(std::ostream& console);
  // Says, when written frames disagreed with their own features by more
  // than 2 px (median feature), how many, and that --precise may help.
  void tell_disagreement(std::ostream& err) const;

 private:
  static cv::Mat motion_of(const StepResult& step);
  // The fill border on the step's adjusted frame.
  cv::Mat fill(const StepResult& step);
  void observe(const FrameRecord& record);

  const RunOptions& options_;
  std::vector<TrackedFrame> tracked_;
  RunEnd tracked_end_ = RunEnd::kEndOfInput;
  bool replay_ = false;
  CropWindow crop_;
  cv::Size frame_size_;
  BorderFill fill_;
  cv::Mat finished_;
  int64_t black_pixels_ = 0;  // of the frame finished last
  int64_t written_ = 0, disagreeing_ = 0;
  std::vector<MotionRow> rows_;
  RunTotals totals_;
  OutputMeter meter_;
};
