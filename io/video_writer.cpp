#include "io/video_writer.h"

#include <filesystem>

VideoFileWriter::VideoFileWriter(const std::string& path, const WriterSettings& settings) {
  if (settings.size.width > 0 && settings.size.height > 0)
    writer_.open(path, cv::CAP_FFMPEG, settings.fourcc, settings.fps, settings.size,
                 settings.is_color);
}

void VideoFileWriter::write(const cv::Mat& frame) {
  if (writer_.isOpened()) writer_.write(frame);
}

std::unique_ptr<FrameWriter> create_video_writer(const std::string& directory,
                                                 const WriterSettings& settings) {
  const std::filesystem::path path = directory.empty()
                                         ? std::filesystem::path(settings.name)
                                         : std::filesystem::path(directory) / settings.name;
  return std::make_unique<VideoFileWriter>(path.string(), settings);
}
