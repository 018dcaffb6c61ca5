// A sink of frames: one output video file of a run.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <string>

// The four-character code of a codec, as video files store it.
constexpr int fourcc(char c1, char c2, char c3, char c4) {
  return (c1 & 255) | ((c2 & 255) << 8) | ((c3 & 255) << 16) | ((c4 & 255) << 24);
}

struct WriterSettings {
  std::string name;  // file name as the run knows it, e.g. "original.avi"
  int fourcc = 0;
  double fps = 20.0;
  cv::Size size;
  bool is_color = true;
};

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // False when the file could not be created; frames written are then dropped.
  virtual bool is_opened() const = 0;
  virtual void write(const cv::Mat& frame) = 0;
  // A frame with its own time stamp, in seconds (negative: not known);
  // writers of a fixed frame rate ignore the time. (Not an overload of
  // write(), which a writer's own write() would hide.)
  virtual void write_at(const cv::Mat& frame, double timestamp_seconds) {
    (void)timestamp_seconds;
    write(frame);
  }
  // The same for a frame whose pixels never change again: a writer that
  // keeps frames may keep this one without copying it.
  virtual void write_kept(const cv::Mat& frame, double timestamp_seconds) {
    write_at(frame, timestamp_seconds);
  }
  // The same, calling `done` once the writer reads the frame's pixels no
  // more: a writer that converts each frame before it encodes it calls it
  // before the encoding, so a queue in front of it can reuse or free the
  // frame sooner. `done` comes exactly once, also for a frame dropped; the
  // frame must not be touched after it. An exception may come before it.
  virtual void write_then(const cv::Mat& frame, double timestamp_seconds,
                          const std::function<void()>& done) {
    write_at(frame, timestamp_seconds);
    done();
  }
  // True for a writer that converts each frame into a picture of its own
  // before it encodes it, and so can convert it now (convert_now).
  virtual bool converts_now() const { return false; }
  // Converts the frame now, on the calling thread, and gives back what is
  // left: the step that encodes its picture, to be called once, the steps in
  // the order given and on any one thread (a step dropped drops its frame).
  // Empty for a frame the writer drops (of another size or type).
  virtual std::function<void()> convert_now(const cv::Mat& frame, double timestamp_seconds) {
    (void)frame;
    (void)timestamp_seconds;
    return {};
  }
  // Closes the file so that it is complete and playable.
  virtual void release() = 0;
  // The same for a run that ended before its input did (a stop, a failure):
  // a writer that copies the source's sound cuts it where the frames end,
  // and one that would replace an earlier file keeps that file instead.
  virtual void release_unfinished() { release(); }

  // Sticky, like a stream's failbit: true once a frame or the file's end
  // could not be written (an encoder error, a full disk). Frames written
  // after that are dropped; release() still closes what can be closed.
  virtual bool failed() const { return false; }
  // Why it failed, in a few words; empty while it has not.
  virtual std::string error() const { return {}; }
};
