#include "io/video_writer.h"

#include <filesystem>

#include "io/mpeg1_writer.h"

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
  // Absolute, so that no directory or file name can read as an FFmpeg
  // protocol ("rtmp:...", "pipe:...").
  std::error_code error;
  std::filesystem::path path = directory.empty() ? std::filesystem::path(settings.name)
                                                 : std::filesystem::path(directory) / settings.name;
  path = std::filesystem::absolute(path, error);
  // PIM1 on our own encoder, which uses several threads; every other code
  // (XVID) through OpenCV's writer.
  if (settings.fourcc == fourcc('P', 'I', 'M', '1') && settings.is_color)
    return std::make_unique<Mpeg1Writer>(path.string(), settings);
  return std::make_unique<VideoFileWriter>(path.string(), settings);
}
