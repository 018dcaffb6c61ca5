// The frame sources of the runs: a video file on FFmpeg's libraries
// (io/ffmpeg_source.h), a camera on OpenCV's V4L2 capture.
#pragma once

#include <memory>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>

#include "io/frame_source.h"

class CaptureSource : public FrameSource {
 public:
  explicit CaptureSource(cv::VideoCapture capture) : capture_(std::move(capture)) {}
  bool is_opened() const override { return capture_.isOpened(); }
  bool read(cv::Mat& frame) override { return capture_.read(frame) && !frame.empty(); }
  cv::Size frame_size() const override;
  long frame_count() const override;
  double frame_rate() const override { return capture_.get(cv::CAP_PROP_FPS); }
  double timestamp() const override;

 private:
  mutable cv::VideoCapture capture_;  // get() is not const in OpenCV
};

// A video file. The path is made absolute first and only a regular file or
// a pipe (is_read_once) is opened, so that a name can never be taken for a
// network address or another FFmpeg protocol.
// own_colour: decoded with the file's own matrix and range, for an -o output
// (io/ffmpeg_source.h).
std::unique_ptr<FrameSource> open_video_file_source(const std::string& path,
                                                    bool own_colour = false);

// A pipe or a FIFO (standard input fed through `|` is /dev/stdin): its bytes
// come once, so it is read for its frames alone, and only once.
bool is_read_once(const std::string& path);

// The camera the TAVRIN_CAMERA environment variable names (a camera index, a
// device path such as /dev/video2, or a video file standing in for a
// camera); camera 0 when it is unset or empty.
std::unique_ptr<FrameSource> open_camera_source();
std::unique_ptr<FrameSource> open_camera_source(const std::string& name);

// The video file a camera name stands for: the name itself, unless it is
// empty (camera 0), a camera index or a device path, none of which is a file
// a run could write over.
std::optional<std::string> camera_file_of(const std::string& name);
// The same for the camera TAVRIN_CAMERA names.
std::optional<std::string> named_camera_file();
