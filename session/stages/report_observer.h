// The observer of the motion report: a row for every frame the run stepped
// (with the camera's path and the planned one where a path stage planned
// them) and what is left of the shake in the written frames, handed to the
// run's report as they come (report/run_report.h), and the count of written
// frames whose view may be off. The host writes the report's files from it
// (report/motion_report.h).
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "report/run_report.h"
#include "session/stages/stages.h"

class ReportObserver : public FrameObserver {
 public:
  // Without a folder there is no report: only the disagreement is counted.
  explicit ReportObserver(const std::string& report_dir);

  void observe(const FrameRecord& record) override;
  // After the run: the stabilized file holds only `kept` of the frames
  // written to it (it failed).
  void keep_written(long kept);

  // The report; null without one.
  RunReport* report() { return report_.get(); }
  // Says, when written frames disagreed with their own features by more
  // than 2 px (median feature), how many, and that --precise may help.
  void tell_disagreement(std::ostream& out) const;

 private:
  int64_t written_ = 0, disagreeing_ = 0;
  std::unique_ptr<RunReport> report_;
};
