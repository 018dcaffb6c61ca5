// The host as one pass of a run of two passes sees it. The analysis pass
// measures: its files and images are not written and the picture is not
// drawn; the file it was given is kept, so the render pass reads the same
// one without asking again. A pass whose render stage takes pixels from
// the frames around each one reads its file through a window of them
// (session/frame_window.h). The render pass may open its file while the path
// is planned, and decode its first frames meanwhile. Everything else is the
// real host's.
#pragma once

#include <optional>
#include <string>

#include "io/file_identity.h"
#include "session/frame_window.h"
#include "session/pass_notices.h"
#include "session/run_host.h"

class PassHost : public RunHost {
 public:
  // The render pass reads the file the analysis pass was given.
  PassHost(RunHost& host, bool analysing, const PassHost* analysis = nullptr)
      : host_(host), analysing_(analysing), analysis_(analysis) {}

  std::optional<std::string> choose_video_file(const std::string& title) override;
  // Throws, in the render pass, when the file is no longer the one the
  // analysis pass read.
  std::unique_ptr<FrameSource> open_video_file(const std::string& path) override;
  // Opens the file the analysis pass read and decodes up to `frames` of it
  // ahead, while the run plans its path; the next open of the file takes it.
  void open_ahead(size_t frames);
  // The file is read through `window` from the next open on.
  void read_through(std::shared_ptr<FrameWindow> window) { window_ = std::move(window); }
  std::unique_ptr<FrameSource> open_camera() override { return host_.open_camera(); }
  std::optional<std::string> camera_file() const override { return host_.camera_file(); }
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) override;
  // The real host's files, also while the analysis pass writes none: a run
  // they cannot hold is refused before its first pass.
  std::string why_files_cannot_hold(const WriterSettings& settings) const override {
    return host_.why_files_cannot_hold(settings);
  }
  bool save_image(const std::string& name, const cv::Mat& image) override {
    return analysing_ || host_.save_image(name, image);
  }
  std::string output_path(const std::string& name) const override {
    return host_.output_path(name);
  }
  std::string output_label(const std::string& name) const override {
    return host_.output_label(name);
  }
  std::vector<std::string> extra_outputs() const override { return host_.extra_outputs(); }
  void create_window(const std::string& name) override { host_.create_window(name); }
  void show_image(const std::string& window, const cv::Mat& image) override {
    host_.show_image(window, image);
  }
  bool shows_images() const override { return host_.shows_images(); }
  void present(const cv::Mat& frame) override {
    if (!analysing_) host_.present(frame);
  }
  cv::Mat prepare_picture(const cv::Mat& picture) override {
    return host_.prepare_picture(picture);
  }
  bool stop_is_camera_end() const override { return host_.stop_is_camera_end(); }
  void pass_started(int pass, int passes, bool analysing) override {
    host_.pass_started(pass, passes, analysing);
  }
  std::ostream& out() override { return host_.out(); }
  std::ostream& err() override { return host_.err(); }
  void alert(const std::string& message) override { host_.alert(message); }

 private:
  RunHost& host_;
  const bool analysing_;
  const PassHost* const analysis_;
  // The render pass opens the file the analysis read, unchanged.
  bool reads_what_analysis_read(const std::string& path) const;

  std::optional<std::string> chosen_;
  std::optional<FileIdentity> read_;  // of the file the analysis pass opened
  std::shared_ptr<FrameWindow> window_;
  std::unique_ptr<FrameSource> ahead_;  // opened by open_ahead()
  // What the analysis pass's source said about the input.
  PassNotices::Said said_ = std::make_shared<std::deque<std::string>>();
  std::string ahead_path_;
};
