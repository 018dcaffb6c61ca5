/*
 * Keeps the measured motions as the views and plans only the crop; plan() must come before
 * view_motion(), and the log must outlive this object.
 */
#include "session/stages/crop_path.h"

void CropPath::plan(const MotionLog& log, std::ostream& console) {
  log_ = &log;
  const std::vector<cv::Mat> motions = log.written_motions();
  if (!motions.empty()) crop_ = largest_common_crop(motions, log.frame_size());
  if (crop_.empty())
    console << "no rectangle is covered by every frame: the border stays black" << std::endl;
}

cv::Mat CropPath::view_motion(size_t index) const { return log_->frames().at(index).motion; }
