#include "session/follow/live_row_bends.h"

#include <cmath>
#include <string>

#include "session/follow/readout_line.h"

namespace {
// A camera that does not say its rate is taken at the rate the runs ask
// their files for.
constexpr double kUnknownRate = 20;
constexpr double kEstimateSeconds = 2;
}  // namespace

int readout_estimate_frames(double frame_rate) {
  return static_cast<int>(
      std::lround(kEstimateSeconds * (frame_rate > 0 ? frame_rate : kUnknownRate)));
}

void LiveRowBends::see(const Frame& read) {
  const cv::Mat& frame = read.pixels;
  if (!readout_) readout_.emplace(choice_, readout_estimate_frames(frame_rate_));
  const FrameMotion measured = motion_.measure(frame);
  // A motion measured across plain frames spans them: no bend of its own.
  const bool from_frame_before =
      measured.kind == MotionKind::kMeasured && last_kind_ != MotionKind::kUntextured;
  last_kind_ = measured.kind;
  readout_->add(measured.to_previous, from_frame_before, {measured.here, measured.there},
                frame.rows);
  if (const std::optional<ReadoutEstimate> estimate = readout_->take_estimate()) {
    estimate_ = estimate;
    // The frame held back, the one before this, is the first put back with it.
    say_readout(console_, *estimate, "from frame " + std::to_string(read.index - 1));
  }
}

ReadoutMotion LiveRowBends::bend_of(long index) const {
  return readout_ ? readout_->bend(index) : ReadoutMotion{};
}

ReadoutNote LiveRowBends::note() const {
  ReadoutNote note;
  note.readout = readout_ ? readout_->readout() : choice_.readout;
  note.estimated = choice_.estimate;
  if (choice_.estimate) note.spread = estimate_ && estimate_->told ? estimate_->spread : -1;
  return note;
}
