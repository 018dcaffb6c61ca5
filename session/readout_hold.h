// The tripod runs with a rolling shutter: the run measures each frame with
// its rows put back to the pose of its middle row (the input stage), so its
// view is held from the middle rows' poses, and the render warps the frame
// as read once, every row put back and held to the reference together
// (stabilize/warp/row_warp.h).
#pragma once

#include <memory>
#include <vector>

#include "session/motion_log.h"
#include "session/run_plan.h"
#include "session/stages.h"
#include "stabilize/warp/row_warp.h"

// The input stage: each frame's rows put back, with the bend the frame's
// readout gave it. A readout of 0 gives the frame as read.
class RowBends : public InputStage {
 public:
  cv::Mat prepare(const cv::Mat& frame) override;
  // The bend of the frame prepared last.
  const ReadoutMotion& last_bend() const { return bend_; }
  // The readout the rows are put back with, so far.
  virtual ReadoutNote note() const = 0;

 protected:
  // The bend of the next frame read.
  virtual ReadoutMotion next_bend(const cv::Mat& frame) = 0;

 private:
  ReadoutMotion bend_;
};

// The bends of a file's frames, in order, from its analysis pass.
class FileRowBends : public RowBends {
 public:
  FileRowBends(std::vector<ReadoutMotion> bends, const ReadoutNote& note)
      : bends_(std::move(bends)), note_(note) {}
  ReadoutNote note() const override { return note_; }

 private:
  ReadoutMotion next_bend(const cv::Mat&) override;

  const std::vector<ReadoutMotion> bends_;
  const ReadoutNote note_;
  size_t next_ = 0;
};

class ReadoutHoldRender : public RenderStage {
 public:
  // blank_border: the camera run's bands along the borders are blackened,
  // as its cycle does.
  ReadoutHoldRender(std::shared_ptr<const RowBends> bends, bool blank_border)
      : bends_(std::move(bends)), blank_border_(blank_border) {}

  std::optional<ReadoutNote> readout_note() const override { return bends_->note(); }
  std::optional<double> wobble_px(long index) const override;
  cv::Mat render(const cv::Mat& input, const StepResult& step) override;
  int64_t black_pixels(const cv::Mat&, const StepResult&) const override { return black_; }

 private:
  const std::shared_ptr<const RowBends> bends_;
  const bool blank_border_;
  cv::Mat adjusted_;
  cv::Size size_;
  int64_t black_ = 0;
};

// The stages a tripod run of a file with a rolling shutter renders with: the
// plan's own run, given each frame with the bend the analysis pass measured
// around it (`log`, its motion measured again through the readout of `note`).
SessionOptions readout_hold_choices(const RunPlan& plan, const MotionLog& log,
                                    const ReadoutNote& note);
