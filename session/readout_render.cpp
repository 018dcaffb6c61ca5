/*
 * Warps the frames of the render pass, pairing each with a bend worked out for the whole log in
 * the constructor. render() is told no frame index, so it must be called once for each written
 * frame, in the log's order.
 */
#include "session/readout_render.h"

#include "stabilize/path/rolling_shutter.h"

ReadoutRender::ReadoutRender(const MotionLog& log, const CropWindow& crop, double readout)
    : crop_(crop) {
  std::vector<cv::Matx23d> to_previous;
  std::vector<bool> measured;
  const std::vector<TrackedFrame>& frames = log.frames();
  for (size_t t = 0; t < frames.size(); ++t) {
    to_previous.push_back(cv::Matx23d(frames[t].motion));
    measured.push_back(frames[t].event == FrameEvent::kWarped);
    if (frames[t].written) written_.push_back(t);
  }
  motions_ = readout_motions(to_previous, measured, readout);
}

cv::Mat ReadoutRender::render(const cv::Mat& input, const StepResult& step) {
  // Past the last written frame the index becomes motions_.size(), which selects an empty bend
  // below instead of reading out of range.
  const size_t index = next_ < written_.size() ? written_[next_] : motions_.size();
  ++next_;
  const cv::Mat forward =
      crop_.empty() ? step_motion(step) : crop_matrix(step_motion(step), crop_, input.size());
  const ReadoutMotion motion = index < motions_.size() ? motions_[index] : ReadoutMotion{};
  readout_warp(input, cv::Matx23d(forward), motion, adjusted_);
  return adjusted_;
}
