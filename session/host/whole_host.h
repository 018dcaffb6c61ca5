// A host that plays every role of a run itself: the dialog, tavrin-cli and
// the tests' hosts. It makes the sources and writers as they come; the run
// gets them overlapped with it here, the same for every such host: each
// source decodes ahead on a thread of its own and each writer encodes on its
// own, with the same frames, notices and files as the serial ones give. It
// is put next to the host, below what a pass of a run of two puts over a
// source (session/host/pass_host.h): the window of frames around each one is
// read on the run's own thread.
#pragma once

#include <memory>
#include <string>

#include "session/host/run_host.h"

// When a host's video I/O runs beside its runs.
enum class IoOverlap {
  kAlways,
  // Only where the process's thread budget leaves room for the threads.
  kWithinBudget,
  kNever,
};

class WholeHost : public RunHost,
                  public RunInput,
                  public RunOutput,
                  public RunPlaces,
                  public RunView,
                  public RunMessages {
 public:
  RunInput& input() final { return *this; }
  RunOutput& output() final { return *this; }
  RunPlaces& places() final { return *this; }
  RunView& view() final { return *this; }
  RunMessages& messages() final { return *this; }

  std::unique_ptr<FrameSource> open_video_file(const std::string& path) final;
  std::unique_ptr<FrameSource> open_camera() final;
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) final;

 protected:
  // The file's source, the camera's and a file's writer as the host makes
  // them; the run is given them overlapped.
  virtual std::unique_ptr<FrameSource> file_source(const std::string& path) = 0;
  virtual std::unique_ptr<FrameSource> camera_source() = 0;
  virtual std::unique_ptr<FrameWriter> file_writer(const WriterSettings& settings) = 0;

  virtual IoOverlap io_overlap() const { return IoOverlap::kWithinBudget; }
  // An opened source as the run takes it, after its read-ahead: a host
  // that counts the frames the run has taken wraps it here.
  virtual std::unique_ptr<FrameSource> as_taken(std::unique_ptr<FrameSource> source) {
    return source;
  }

 private:
  bool overlaps() const;
  std::unique_ptr<FrameSource> overlapped(std::unique_ptr<FrameSource> source);
};
