// The host as one pass of a run of two passes sees it. Both passes have an
// input of their own: the file the analysis pass was given is kept, so the
// render pass reads the same one without asking again. A pass whose render
// stage takes pixels from the frames around each one reads its file through
// a window of them (session/stages/frame_window.h). The render pass may open its
// file while the path is planned, and decode its first frames meanwhile. The
// analysis pass measures: it has no output (no files, images or picture).
// Everything else is the real host's, also in the analysis pass: a run its
// files cannot hold is refused before its first pass.
#pragma once

#include <optional>
#include <string>

#include "io/file_identity.h"
#include "session/host/no_output.h"
#include "session/host/pass_notices.h"
#include "session/host/run_host.h"
#include "session/stages/frame_window.h"

class PassHost : public RunHost, public RunInput {
 public:
  // The render pass reads the file the analysis pass was given.
  PassHost(RunHost& host, bool analysing, const PassHost* analysis = nullptr)
      : host_(host), analysing_(analysing), analysis_(analysis) {}

  RunInput& input() override { return *this; }
  RunOutput& output() override { return analysing_ ? no_output_ : host_.output(); }
  RunPlaces& places() override { return host_.places(); }
  RunView& view() override { return host_.view(); }
  RunMessages& messages() override { return host_.messages(); }

  std::optional<std::string> choose_video_file(const std::string& title) override;
  // Throws, in the render pass, when the file is no longer the one the
  // analysis pass read.
  std::unique_ptr<FrameSource> open_video_file(const std::string& path) override;
  // Opens the file the analysis pass read and decodes up to `frames` of it
  // ahead, while the run plans its path; the next open of the file takes it.
  void open_ahead(size_t frames);
  // The file is read through `window` from the next open on.
  void read_through(std::shared_ptr<FrameWindow> window) { window_ = std::move(window); }
  std::unique_ptr<FrameSource> open_camera() override { return host_.input().open_camera(); }
  std::optional<std::string> camera_file() const override { return host_.input().camera_file(); }
  bool stop_is_camera_end() const override { return host_.input().stop_is_camera_end(); }

 private:
  RunHost& host_;
  const bool analysing_;
  const PassHost* const analysis_;
  // The render pass opens the file the analysis read, unchanged.
  bool reads_what_analysis_read(const std::string& path) const;

  std::optional<std::string> chosen_;
  std::optional<FileIdentity> read_;  // of the file the analysis pass opened
  std::shared_ptr<FrameWindow> window_;
  NoOutput no_output_;
  std::unique_ptr<FrameSource> ahead_;  // opened by open_ahead()
  // What the analysis pass's source said about the input.
  PassNotices::Said said_ = std::make_shared<std::deque<std::string>>();
  std::string ahead_path_;
};
