// The render stage of --follow with a rolling shutter: each frame warped
// once onto its planned view and the path's crop, every row first put back
// to the pose of the frame's middle row (stabilize/warp/row_warp.h), from
// the motion the analysis pass measured around it. The crop is the path's,
// or, where a row put back would reach beyond its frame, the largest
// narrower one that no frame leaves uncovered that the path's crop covered
// (one line says it).
#pragma once

#include <ostream>
#include <vector>

#include "session/stages/motion_log.h"
#include "session/stages/stages.h"
#include "stabilize/border/border_crop.h"
#include "stabilize/warp/row_warp.h"

// Which frames' motion the analysis pass measured from the frame just before
// them: not the first of a shot, not a plain frame, and not the first after
// plain frames, whose motion spans them all.
std::vector<bool> measured_from_frame_before(const MotionLog& log);

// Every frame's bend across its readout, from the motion the log holds.
std::vector<ReadoutMotion> readout_bends(const MotionLog& log, double readout);

class ReadoutRender : public RenderStage {
 public:
  // A readout of 0 (an estimate that found none) warps as the plain crop
  // does, with the same bytes.
  ReadoutRender(const MotionLog& log, const PathStage& path, const ReadoutNote& note,
                std::ostream& console);

  std::optional<ReadoutNote> readout_note() const override { return note_; }
  std::optional<double> wobble_px(long index) const override;

  cv::Mat render(const Frame& frame, const StepResult& step) override;
  // The pixels the last warp left black: none where the crop is covered.
  int64_t black_pixels(const Frame& frame, const StepResult& step) const override;

 private:
  cv::Matx23d to_output(const StepResult& step, cv::Size size) const;

  const ReadoutNote note_;
  CropWindow crop_;
  cv::Size size_;
  std::vector<ReadoutMotion> motions_;
  cv::Mat adjusted_;
  int64_t black_ = 0;
};
