// Where an -o file's frames go on its video stream's time line. Every frame
// is written at its own time stamp, so a variable frame rate is kept: given
// a source, on the source's own time line (its video time base, counted from
// its first video time stamp), else in the caller's ticks. A source whose
// time line starts before 0 is moved, every stream alike, to start at 0, as
// MP4 players hide what comes before 0. A frame lasts until the next one.
#pragma once

#include <map>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVPacket;
struct AVStream;

// The earliest start of the streams a file is made of, in AV_TIME_BASE
// units; 0 when none says.
long long earliest_start(const AVFormatContext& format);
// The ticks a second of an MP4's or MOV's clocks for a video stream of this
// time base: its own, at least 10000 a second as the muxer would choose them.
long long track_timescale(AVRational time_base);

// A frame's place: its time stamp, and the exact time it was given before
// rounding, in the stream's time base.
struct FrameTime {
  long long pts = 0;
  double ticks = 0;
};

class FrameTimeline {
 public:
  FrameTimeline() = default;
  // On the source's video stream (null: without a source, `ticks_per_second`
  // a second), the whole time line moved by `shift` (AV_TIME_BASE units),
  // `fps` the nominal rate that spaces the frames written without a time
  // (25 where it is none).
  FrameTimeline(const AVStream* source_video, int ticks_per_second, long long shift, double fps);

  AVRational time_base() const { return time_base_; }
  // The nominal rate, as a fraction.
  AVRational frame_rate() const;
  long long shift() const { return shift_; }

  // One frame after the last, at the nominal rate.
  double next_ticks() const;
  // `seconds` after the first frame's time.
  double ticks_at(double seconds) const;
  // The time stamp of a frame at `ticks`; a time that does not move on is
  // taken as not known (a decoder hands out its last frames without one):
  // the frame follows the last at the nominal rate.
  FrameTime place(double ticks) const;
  // The frame placed so is written.
  void take(const FrameTime& time);
  bool any_frame() const { return any_frame_; }

  // A video packet, in time_base(), lasts until the next frame's time; the
  // last as long as the one before it.
  void stamp_duration(AVPacket& packet);
  // Where the last frame written ends, in AV_TIME_BASE units.
  long long end_of_picture() const;

 private:
  double first_ticks() const;

  AVRational time_base_ = {1, 90000};
  long long start_pts_ = 0;  // the source's first video time stamp
  long long shift_ = 0;
  double fps_ = 25;
  double ticks_per_second_ = 1;
  double ticks_per_frame_ = 1;  // at the nominal rate
  long long last_pts_ = 0;
  double last_ticks_ = 0;
  bool any_frame_ = false;
  // The duration of each frame handed to the encoder whose next frame has
  // come, by time stamp, until its packet comes out.
  std::map<long long, long long> durations_;
  long long last_duration_ = 0;
};
