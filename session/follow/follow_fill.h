// The render stage of --follow --border fill: each frame is warped once onto
// its planned view and the crop scaled back, as --follow renders it, and the
// pixels it leaves uncovered are taken from the frames within kFillReach of
// it in its shot (fewer where the frames of that window would pass
// kWindowBytes: large frames), past and future, nearest first, each warped straight into
// the output through the motion between the two frames and the planned view
// (stabilize/border/window_fill.h). The frames come from a window over the
// source (session/stages/frame_window.h), read ahead of the run.
//
// The crop: without a chosen ratio, the largest one that the frames within
// reach cover around every frame (never less than the path's own), said in
// one line; with one, the path's, and a frame the window cannot cover keeps
// black corners, said in one line.
//
// With a rolling shutter's bends (one per frame), the frame's rows are put
// back in its own one warp, and each neighbour is put back once, when it is
// first taken, before it fills: the motions between frames are then those of
// the middle rows. Where a row put back reaches beyond its frame it takes the
// frame's nearest edge.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "session/stages/frame_window.h"
#include "session/stages/motion_log.h"
#include "stabilize/warp/row_warp.h"

class FollowFill : public RenderStage {
 public:
  static constexpr int kFillReach = 15;
  // The frames the window holds (the frame, and `reach` before and after
  // it) stay within this many bytes: 15 before and after at 1920x1080 (8
  // or 16 bits), 7 at 3840x2160 (3 at 16 bits), 1 at 7680x4320.
  static constexpr double kWindowBytes = 400e6;
  // How many frames before and after each the fill reaches, for frames of
  // `frame_bytes` each.
  static int reach_for(size_t frame_bytes);

  // `path` has planned from `log`; both outlive the stage. `window` reaches
  // `reach` frames before and after each.
  FollowFill(const MotionLog& log, const PathStage& path, std::shared_ptr<FrameWindow> window,
             int reach, bool ratio_chosen, std::ostream& console,
             std::vector<ReadoutMotion> bends = {}, std::optional<ReadoutNote> note = std::nullopt);

  std::optional<ReadoutNote> readout_note() const override { return note_; }
  std::optional<double> wobble_px(long index) const override;

  cv::Mat render(const Frame& frame, const StepResult& step) override;
  // Those no frame within reach covers, in the frame rendered last.
  int64_t black_pixels(const Frame&, const StepResult&) const override { return black_; }

  const CropWindow& crop() const { return crop_; }

 private:
  // A frame near another and its motion into that frame's planned view.
  struct Neighbour {
    long index;
    cv::Matx33d to_view;
  };
  // The frame itself first, then its neighbours, nearest first.
  std::vector<Neighbour> neighbours(long index) const;
  std::vector<cv::Matx23d> to_output(const std::vector<Neighbour>& near,
                                     const CropWindow& crop) const;
  bool covered(long index, int width) const;
  // The widest crop, from `narrowest` up, that the window covers around every frame.
  int widest_covered(int narrowest) const;
  // Neighbour `index` as a fill takes it: its rows put back, with a bend.
  const cv::Mat* source(long index, long current);

  const PathStage& path_;
  const int reach_;
  std::shared_ptr<FrameWindow> window_;
  cv::Size size_;
  std::vector<cv::Matx33d> to_previous_;
  std::vector<int> shot_;  // the shot of every frame
  CropWindow crop_;
  const std::vector<ReadoutMotion> bends_;
  const std::optional<ReadoutNote> note_;
  std::map<long, cv::Mat> put_back_;  // the neighbours put back, within reach
  cv::Mat adjusted_;
  int64_t black_ = 0;
};
