// The observer of the motion report: a row for every frame the run stepped
// (with the camera's path and the planned one where a path stage planned
// them), the run's totals and what is left of the shake in the written
// frames (report/), and the count of written frames whose view may be off.
// The host writes the report from it (report/motion_report.h).
#pragma once

#include <ostream>
#include <vector>

#include "report/motion_row.h"
#include "report/motion_summary.h"
#include "report/output_meter.h"
#include "session/stages.h"

class ReportObserver : public FrameObserver {
 public:
  // Without rows only the disagreement is counted.
  explicit ReportObserver(bool keep_rows) : keep_rows_(keep_rows) {}

  void observe(const FrameRecord& record) override;
  // After the run: the stabilized file holds only `kept` of the frames
  // written to it (it failed).
  void keep_written(long kept);

  const std::vector<MotionRow>& rows() const { return rows_; }
  const RunTotals& totals() const { return totals_; }
  const OutputMeter& meter() const { return meter_; }
  // Says, when written frames disagreed with their own features by more
  // than 2 px (median feature), how many, and that --precise may help.
  void tell_disagreement(std::ostream& err) const;

 private:
  const bool keep_rows_;
  int64_t written_ = 0, disagreeing_ = 0;
  std::vector<MotionRow> rows_;
  RunTotals totals_;
  OutputMeter meter_;
};
