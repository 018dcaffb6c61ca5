/*
 * Renders frames with their rows put back, from motions the log already holds. The constructor
 * turns the log into one bend per frame and, where there is a crop, narrows it until the frames it
 * covered stay covered with their rows bent. render() then applies bend and view in one warp and
 * keeps the count of black pixels, which black_pixels() hands out, so that count belongs to the
 * frame rendered last.
 */
#include "session/follow/readout_render.h"

#include <iomanip>

#include "session/stages/black_border.h"
#include "stabilize/path/rolling_shutter.h"
#include "stabilize/warp/compensation.h"
#include "stabilize/warp/warp_coverage.h"

// A motion that follows an untrusted frame spans the plain frames, so it does not count as frame
// to frame. The events reference, untrusted, warped, warped give false, false, false, true.
std::vector<bool> measured_from_frame_before(const MotionLog& log) {
  const std::vector<TrackedFrame>& frames = log.frames();
  std::vector<bool> measured(frames.size(), false);
  for (size_t t = 1; t < frames.size(); ++t)
    measured[t] =
        frames[t].event == FrameEvent::kWarped && frames[t - 1].event != FrameEvent::kUntrusted;
  return measured;
}

std::vector<ReadoutMotion> readout_bends(const MotionLog& log, double readout) {
  std::vector<cv::Matx23d> to_previous;
  for (const TrackedFrame& frame : log.frames()) to_previous.push_back(cv::Matx23d(frame.motion));
  return readout_motions(to_previous, measured_from_frame_before(log), readout);
}

ReadoutRender::ReadoutRender(const MotionLog& log, const PathStage& path, const ReadoutNote& note,
                             std::ostream& console)
    : note_(note), crop_(path.crop()), size_(log.frame_size()) {
  const double readout = note.readout;
  const std::vector<TrackedFrame>& frames = log.frames();
  std::vector<size_t> written;  // the frames the render pass writes
  for (size_t t = 0; t < frames.size(); ++t)
    if (frames[t].written) written.push_back(t);
  motions_ = readout_bends(log, readout);
  if (crop_.empty() || readout <= 0) return;
  // The frames the path's crop covers, and a crop each of them covers with
  // its rows put back too.
  const cv::Size size = log.frame_size();
  // Frames that the planned crop already leaves uncovered are kept out of the search, since one of
  // them could drag the width down for the whole run.
  std::vector<size_t> covered;
  for (size_t t : written)
    if (covers_whole(crop_matrix(path.view_motion(t), crop_, size), size, size))
      covered.push_back(t);
  const auto all_covered = [&](int width) {
    const CropWindow crop = crop_of_width(width, size);
    for (size_t t : covered)
      if (!readout_covers(cv::Matx23d(crop_matrix(path.view_motion(t), crop, size)), motions_[t],
                          size))
        return false;
    return true;
  };
  if (all_covered(crop_.width)) return;
  // Bisection: hi is known to fail, while lo starts at 1 untested. It relies on a narrower crop
  // covering whenever a wider one does. From a width of 100 with coverage up to 93, mid runs 50,
  // 75, 87, 93, 96, 94 and lo ends at 93.
  int lo = 1, hi = crop_.width;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (all_covered(mid) ? lo : hi) = mid;
  }
  crop_ = crop_of_width(lo, size);
  console << std::fixed << std::setprecision(2) << "rolling shutter: the crop keeps " << crop_.scale
          << " of the width and height, so that the rows put back stay inside" << std::defaultfloat
          << std::setprecision(6) << std::endl;
}

cv::Matx23d ReadoutRender::to_output(const StepResult& step, cv::Size size) const {
  return cv::Matx23d(crop_.empty() ? step_motion(step)
                                   : crop_matrix(step_motion(step), crop_, size));
}

cv::Mat ReadoutRender::render(const Frame& frame, const StepResult& step) {
  const cv::Mat& input = frame.pixels;
  if (note_.readout <= 0) {
    // Nothing to put back: the plain warp, byte for byte.
    adjusted_.create(input.size(), input.type());
    if (crop_.empty())
      compensation_warp(input, step_motion(step), adjusted_);
    else
      crop_warp(input, step_motion(step), crop_, adjusted_);
    black_ = crop_.empty() ? BlackBorder().black_pixels(frame, step) : 0;
    return adjusted_;
  }
  const size_t index = static_cast<size_t>(frame.index);
  // A frame beyond the log gets a default bend instead of a read past the end.
  const ReadoutMotion motion = index < motions_.size() ? motions_[index] : ReadoutMotion{};
  black_ = readout_warp(input, to_output(step, input.size()), motion, adjusted_);
  return adjusted_;
}

std::optional<double> ReadoutRender::wobble_px(long index) const {
  const size_t t = static_cast<size_t>(index);
  if (note_.readout <= 0 || index < 0 || t >= motions_.size()) return 0.0;
  return readout_wobble_px(motions_[t], size_);
}

int64_t ReadoutRender::black_pixels(const Frame&, const StepResult&) const { return black_; }
