/*
 * Turns times in seconds into strictly rising integer time stamps, and works out packet durations
 * from the gaps between them. A caller gets ticks from next_ticks() or ticks_at(), has place()
 * settle them, then commits the result with take(); place() alone changes nothing. take() files
 * the previous frame's duration under its time stamp, where stamp_duration() finds it when the
 * packet comes out.
 */
#include "io/frame_timeline.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

long long earliest_start(const AVFormatContext& format) {
  long long earliest = LLONG_MAX;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* stream = format.streams[i];
    if (stream->start_time == AV_NOPTS_VALUE) continue;
    earliest = std::min<long long>(
        earliest, av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
  }
  return earliest == LLONG_MAX ? 0 : earliest;
}

long long track_timescale(AVRational time_base) {
  // Doubling keeps each tick of the old clock a whole number of new ones: 25 becomes 12800, while
  // 90000 stays.
  long long ticks = time_base.den;
  while (ticks < 10000) ticks *= 2;
  return ticks;
}

FrameTimeline::FrameTimeline(const AVStream* source_video, int ticks_per_second, long long shift,
                             double fps)
    : time_base_{1, ticks_per_second},
      shift_(shift),
      fps_(fps > 0 && std::isfinite(fps) ? fps : 25.0) {
  // The source's own time base, so that its time stamps are kept to the
  // tick.
  if (source_video) {
    time_base_ = source_video->time_base;
    if (source_video->start_time != AV_NOPTS_VALUE) start_pts_ = source_video->start_time;
  }
  ticks_per_second_ = av_q2d(av_inv_q(time_base_));
  ticks_per_frame_ = ticks_per_second_ / fps_;
}

AVRational FrameTimeline::frame_rate() const { return av_d2q(fps_, 1001000); }

double FrameTimeline::first_ticks() const {
  return start_pts_ + static_cast<double>(shift_) * ticks_per_second_ / AV_TIME_BASE;
}

double FrameTimeline::next_ticks() const {
  return any_frame_ ? last_ticks_ + ticks_per_frame_ : first_ticks();
}

double FrameTimeline::ticks_at(double seconds) const {
  return first_ticks() + seconds * ticks_per_second_;
}

FrameTime FrameTimeline::place(double ticks) const {
  FrameTime time{std::llround(ticks), ticks};
  // The unrounded time is carried on so that rounding errors do not add up: after 10.0, at 3.6
  // ticks a frame, come 13.6 and 17.2, stamped 14 and 17. The + 1 keeps stamps rising where a
  // frame is shorter than a tick.
  if (any_frame_ && time.pts <= last_pts_) {
    time.ticks = last_ticks_ + ticks_per_frame_;
    time.pts = std::max(std::llround(time.ticks), last_pts_ + 1);
  }
  return time;
}

void FrameTimeline::take(const FrameTime& time) {
  if (any_frame_) durations_[last_pts_] = last_duration_ = time.pts - last_pts_;
  last_pts_ = time.pts;
  last_ticks_ = time.ticks;
  any_frame_ = true;
}

void FrameTimeline::stamp_duration(AVPacket& packet) {
  const auto duration = durations_.find(packet.pts);
  if (duration != durations_.end()) {
    packet.duration = duration->second;
    durations_.erase(duration);
  } else {
    // The last frame has no successor to measure by. A lone frame gets the nominal length.
    packet.duration = last_duration_ > 0 ? last_duration_ : std::llround(ticks_per_frame_);
  }
}

long long FrameTimeline::end_of_picture() const {
  if (!any_frame_) return shift_;
  const double end = last_pts_ + (last_duration_ > 0 ? last_duration_ : ticks_per_frame_);
  return std::llround(end / ticks_per_second_ * AV_TIME_BASE);
}
