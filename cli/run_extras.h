// What tavrin-cli adds to a run when asked: the motion report (--report
// DIR) and the notice about frames whose view may be off, both fed by the
// session's view of every frame it writes.
#pragma once

#include <ostream>
#include <vector>

#include "cli/run_options.h"
#include "report/motion_report.h"
#include "session/stages.h"

class RunExtras : public FrameObserver {
 public:
  explicit RunExtras(const RunOptions& options) : options_(options) {}

  void observe(const FrameRecord& record) override;
  // Writes the report, if one was asked for; false, said on the console,
  // when it could not be written.
  bool write_report(std::ostream& console);
  // Says, when written frames disagreed with their own features by more
  // than 2 px (median feature), how many, and that --precise may help.
  void tell_disagreement(std::ostream& err) const;

 private:
  const RunOptions& options_;
  int64_t written_ = 0, disagreeing_ = 0;
  std::vector<MotionRow> rows_;
  RunTotals totals_;
  OutputMeter meter_;
};
