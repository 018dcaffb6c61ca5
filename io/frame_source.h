// A source of frames: a video file, a camera, or anything a test makes up.
// A frame handed out by read() stays valid until the next read().
#pragma once

#include <opencv2/core.hpp>
#include <string>

struct SourceFailure {
  std::string why;         // a few words ("out of memory"); empty: nothing more is known
  bool resources = false;  // the machine lacked memory or threads: the input may be fine
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool is_opened() const = 0;
  // True with a non-empty frame when one was returned.
  virtual bool read(cv::Mat& frame) = 0;

  // What the source says of its frames before they are read; zero where it
  // does not know (a camera has no frame count).
  virtual cv::Size frame_size() const = 0;
  virtual long frame_count() const { return 0; }
  virtual double frame_rate() const { return 0; }
  // The time stamp, in seconds, of the frame read last; negative when the
  // source does not know it.
  virtual double timestamp() const { return -1; }
  // True when every frame read has pixels of its own that the source never
  // writes again, so a reader may keep the frame without copying it.
  virtual bool frames_stay() const { return false; }
  // A console line about the input that is due now, once: a file source
  // says here, after the read() that got past them, how many damaged frames
  // it skipped. Empty when there is nothing to say.
  virtual std::string take_notice() { return {}; }
  // True once the frames ended before all those the input declares were
  // read (a file cut short): the run has not had the whole input.
  virtual bool fell_short() const { return false; }
  // Why a source that did not open could not, where more is known than
  // that it is no video it can read.
  virtual SourceFailure open_failure() const { return {}; }
};
