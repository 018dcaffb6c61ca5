// The render stage of a planned view: each frame warped once, through the
// motion its step carries, onto its view, and the path's crop scaled back to
// the frame's size. Without a crop the border stays black.
#pragma once

#include "session/stages/stages.h"
#include "stabilize/border/border_crop.h"

class CropBorder : public RenderStage {
 public:
  explicit CropBorder(const CropWindow& crop) : own_(crop), crop_(&own_) {}
  // A crop settled while the run goes on (the camera's, after its first
  // window); it is read at every frame.
  explicit CropBorder(const CropWindow* crop) : crop_(crop) {}
  CropBorder(const CropBorder&) = delete;
  CropBorder& operator=(const CropBorder&) = delete;

  cv::Mat render(const Frame& frame, const StepResult& step) override;
  // The crop is covered by every frame: no border. Without one the frame
  // is warped whole, black where the warp leaves no picture, as the black
  // border counts it.
  int64_t black_pixels(const Frame& frame, const StepResult& step) const override;

 private:
  const CropWindow own_;
  const CropWindow* const crop_;
  cv::Mat adjusted_;
};
