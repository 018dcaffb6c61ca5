/*
 * Chooses a frame source by the form of a name. An empty name, up to three digits or a path under
 * /dev/ goes to V4L2; any other name goes to the file opener, which takes regular files and FIFOs
 * and answers the rest with a source that is never open. Callers get an object in each case, so
 * they must ask is_opened() before they read. camera_file_of applies the same tests without
 * opening anything, so both agree on which names are files.
 */
#include "io/video_source.h"

#include <cstdlib>
#include <filesystem>
#include <opencv2/core/utils/logger.hpp>

#include "io/ffmpeg_source.h"

namespace {

// At most three digits, so atoi stays in range: "12" is camera 12, while "1000" falls through and
// is tried as a file name.
bool is_camera_index(const std::string& name) {
  return !name.empty() && name.size() < 4 &&
         name.find_first_not_of("0123456789") == std::string::npos;
}

bool is_device_path(const std::string& name) { return name.rfind("/dev/", 0) == 0; }

const char* named_camera() {
  const char* name = std::getenv("TAVRIN_CAMERA");
  return name ? name : "";
}

// What a name that is not a regular file opens.
class ClosedSource : public FrameSource {
 public:
  bool is_opened() const override { return false; }
  bool read(cv::Mat&) override { return false; }
  cv::Size frame_size() const override { return {}; }
};

}  // namespace

// Each property is a double the capture truncates to an integer; the height
// is asked first.
cv::Size CaptureSource::frame_size() const {
  const int height = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
  const int width = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
  return {width, height};
}

long CaptureSource::frame_count() const {
  const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
  return count > 0 ? static_cast<long>(count) : 0;
}

// Milliseconds to seconds, 1500 giving 1.5; a negative position becomes -1, which cannot be
// mistaken for time 0.
double CaptureSource::timestamp() const {
  const double ms = capture_.get(cv::CAP_PROP_POS_MSEC);
  return ms >= 0 ? ms / 1000.0 : -1;
}

std::unique_ptr<FrameSource> open_video_file_source(const std::string& path, bool own_colour) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (!error && (std::filesystem::is_regular_file(absolute, error) || is_read_once(path)))
    return std::make_unique<FfmpegFileSource>(absolute.string(), own_colour);
  return std::make_unique<ClosedSource>();
}

bool is_read_once(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_fifo(path, error);
}

std::unique_ptr<FrameSource> open_camera_source(const std::string& name) {
  // A missing camera is reported by the run in its own words; the capture
  // back end's warnings would only add noise to standard error.
  const auto level = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
  cv::VideoCapture capture;
  if (name.empty()) {
    capture.open(0, cv::CAP_V4L2);
  } else if (is_camera_index(name)) {
    capture.open(std::atoi(name.c_str()), cv::CAP_V4L2);
  } else if (is_device_path(name)) {
    capture.open(name, cv::CAP_V4L2);
  } else {
    // The log level is global to the process, so it is put back before the file opens: only camera
    // opens are quietened.
    cv::utils::logging::setLogLevel(level);
    return open_video_file_source(name);
  }
  cv::utils::logging::setLogLevel(level);
  return std::make_unique<CaptureSource>(std::move(capture));
}

std::unique_ptr<FrameSource> open_camera_source() { return open_camera_source(named_camera()); }

std::optional<std::string> camera_file_of(const std::string& name) {
  if (name.empty() || is_camera_index(name) || is_device_path(name)) return std::nullopt;
  return name;
}

std::optional<std::string> named_camera_file() { return camera_file_of(named_camera()); }
