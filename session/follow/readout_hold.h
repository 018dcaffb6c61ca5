// The runs whose frames' rows are put back before the motion stage measures
// them, for a rolling shutter: the tripod runs (the view held to a
// reference: a file's, whose bends its analysis pass measured, and the
// camera's) and camera --follow. The input stage puts each frame's rows
// back to the pose of its middle row, so the run measures the middle rows'
// poses; the render warps the frame as read once, every row put back and
// moved onto its view together (stabilize/warp/row_warp.h).
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "session/pass_stages.h"
#include "session/run_plan.h"
#include "session/stages/motion_log.h"
#include "session/stages/stages.h"
#include "stabilize/border/border_fill.h"
#include "stabilize/warp/row_warp.h"

// The input stage: each frame's rows put back, with the bend its readout
// gave it. A readout of 0 gives the frame as read.
class RowBends : public InputStage {
 public:
  cv::Mat prepare(const Frame& frame) override;
  // The bend of frame `index` (0 for the first frame read).
  virtual ReadoutMotion bend_of(long index) const = 0;
  // The readout the rows are put back with, so far.
  virtual ReadoutNote note() const = 0;
};

// The bends of a file's frames, in order, from its analysis pass.
class FileRowBends : public RowBends {
 public:
  FileRowBends(std::vector<ReadoutMotion> bends, const ReadoutNote& note)
      : bends_(std::move(bends)), note_(note) {}
  ReadoutMotion bend_of(long index) const override;
  ReadoutNote note() const override { return note_; }

 private:
  const std::vector<ReadoutMotion> bends_;
  const ReadoutNote note_;
};

class RowBendRender : public RenderStage {
 public:
  // blank_border: the camera run's bands along the borders are blackened,
  // as its cycle does. crop (not owned; null: none): the planned view's
  // crop, scaled back to the frame size, which the rows put back may reach
  // beyond at its edges: they then take the frame's nearest edge, not black.
  // fill: --border fill, the border taken from earlier frames (its rows
  // reach beyond the frame as the crop's do).
  RowBendRender(std::shared_ptr<const RowBends> bends, bool blank_border,
                const CropWindow* crop = nullptr, bool fill = false)
      : bends_(std::move(bends)), blank_border_(blank_border), crop_(crop), fill_(fill) {}

  std::optional<ReadoutNote> readout_note() const override { return bends_->note(); }
  std::optional<double> wobble_px(long index) const override;
  cv::Mat render(const Frame& frame, const StepResult& step) override;
  int64_t black_pixels(const Frame&, const StepResult&) const override { return black_; }

 private:
  const std::shared_ptr<const RowBends> bends_;
  const bool blank_border_;
  const CropWindow* const crop_;
  const bool fill_;
  BorderFill border_fill_;
  cv::Mat adjusted_;
  cv::Size size_;
  int64_t black_ = 0;
};

// The input and render stages of a tripod run of a file with a rolling
// shutter, set in `stages` beside the plan's own run: each frame given with
// the bend the analysis pass measured around it (`log`, its motion measured
// again through the readout of `note`).
void put_rows_back_from_log(PassStages& stages, const RunPlan& plan, const MotionLog& log,
                            const ReadoutNote& note);

// A camera run's frames put back as they come (session/follow/live_row_bends.h):
// the input and render stages of `stages`. `crop`: camera --follow's.
void put_rows_back_live(PassStages& stages, const RunPlan& plan, std::ostream& console,
                        const CropWindow* crop);
