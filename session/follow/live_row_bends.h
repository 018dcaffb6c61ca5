// The input stage of a camera run with a rolling shutter: each
// frame's motion into the one before is measured as it comes
// (stabilize/path/frame_motion.h), and its rows are put back with the bend
// those motions give (stabilize/path/live_readout.h). With auto the frames
// are taken as read at once until the first seconds have told the readout;
// one line says it then.
#pragma once

#include <optional>
#include <ostream>

#include "session/follow/readout_hold.h"
#include "stabilize/path/frame_motion.h"
#include "stabilize/path/live_readout.h"

class LiveRowBends : public RowBends {
 public:
  LiveRowBends(std::ostream& console, const RollingShutter& choice)
      : console_(console), choice_(choice) {
    motion_.keep_pairs(true);
  }

  void set_frame_rate(double fps) override { frame_rate_ = fps; }
  // Each frame's bend needs the motion on to the next frame.
  bool needs_next_frame() const override { return true; }
  void see(const Frame& frame) override;
  ReadoutMotion bend_of(long index) const override;
  ReadoutNote note() const override;

 private:
  std::ostream& console_;
  const RollingShutter choice_;
  double frame_rate_ = 0;
  InterFrameMotion motion_;
  std::optional<LiveReadout> readout_;
  std::optional<ReadoutEstimate> estimate_;
  MotionKind last_kind_ = MotionKind::kFirst;
};

// How many frames the camera's readout is estimated from: its first two
// seconds (at `frame_rate`, 0 when the camera does not say).
int readout_estimate_frames(double frame_rate);
