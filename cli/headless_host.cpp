#include "cli/headless_host.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>

#include "cli/progress_source.h"
#include "io/video_source.h"
#include "io/video_writer.h"

namespace {
std::atomic<bool> stop_flag{false};
}

void HeadlessHost::request_stop() { stop_flag = true; }
bool HeadlessHost::stop_requested() { return stop_flag; }

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(std::move(options)) {}

std::unique_ptr<FrameSource> HeadlessHost::with_progress(std::unique_ptr<FrameSource> source) {
  if (!options_.progress || !source->is_opened()) return source;
  return std::make_unique<ProgressSource>(std::move(source));
}

std::unique_ptr<FrameSource> HeadlessHost::open_video_file(const std::string& path) {
  return with_progress(open_video_file_source(path));
}

std::unique_ptr<FrameSource> HeadlessHost::open_camera() {
  return with_progress(open_camera_source(options_.camera));
}

std::unique_ptr<FrameWriter> HeadlessHost::create_writer(const WriterSettings& settings) {
  return create_video_writer(options_.output_dir, settings);
}

std::string HeadlessHost::output_path(const std::string& name) const {
  if (options_.output_dir.empty()) return name;
  return (std::filesystem::path(options_.output_dir) / name).string();
}

bool HeadlessHost::save_image(const std::string& name, const cv::Mat& image) {
  return cv::imwrite(output_path(name), image);
}

int HeadlessHost::wait_key(int) { return stop_requested() ? 27 : -1; }

std::ostream& HeadlessHost::out() { return std::cout; }
std::ostream& HeadlessHost::err() { return std::cerr; }
