// The one place where a run's failures are caught: an exception in a step,
// in the reader thread or in an encoder thread ends the run with one console
// line saying what failed, both files closed, and kFailure.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/scene_frames.h"
#include "tests/support/scripted_host.h"

namespace {

// Hands out the frames, then throws where frame `fail_at` would come.
class ThrowingSource : public MemorySource {
 public:
  ThrowingSource(std::vector<cv::Mat> frames, int fail_at)
      : MemorySource(std::move(frames)), fail_at_(fail_at) {}
  bool read(cv::Mat& frame) override {
    if (reads_++ == fail_at_) throw std::runtime_error("the decoder broke down");
    return MemorySource::read(frame);
  }

 private:
  int fail_at_, reads_ = 0;
};

// Records, but throws at frame `fail_at`.
class ThrowingWriter : public RecordingWriter {
 public:
  ThrowingWriter(RecordedVideo& file, int fail_at)
      : RecordingWriter(file, true), fail_at_(fail_at) {}
  void write(const cv::Mat& frame) override {
    if (writes_++ == fail_at_) throw std::runtime_error("the encoder broke down");
    RecordingWriter::write(frame);
  }

 private:
  int fail_at_, writes_ = 0;
};

// The scripted host with the read-ahead source and the threaded writers of
// tavrin-cli and the dialog, and a fault planted in one of them.
class FaultyHost : public ScriptedHost {
 public:
  FaultyHost() { overlaps_io = true; }
  int source_fails_at = -1;
  int adjusted_fails_at = -1;

  std::unique_ptr<FrameSource> file_source(const std::string&) override {
    if (source_fails_at < 0) return std::make_unique<MemorySource>(frames);
    return std::make_unique<ThrowingSource>(frames, source_fails_at);
  }
  std::unique_ptr<FrameWriter> file_writer(const WriterSettings& settings) override {
    writers_created.push_back(settings.name);
    RecordedVideo& file = files[settings.name];
    file = RecordedVideo{settings, {}, false};
    std::unique_ptr<FrameWriter> writer;
    if (settings.name == "adjusted.avi" && adjusted_fails_at >= 0)
      writer = std::make_unique<ThrowingWriter>(file, adjusted_fails_at);
    else
      writer = std::make_unique<RecordingWriter>(file, true);
    return writer;
  }
};

TEST(ErrorBoundary, AnExceptionInTheReaderEndsTheRunWithOneLine) {
  FaultyHost host;
  host.frames = shaky_frames(12);
  host.source_fails_at = 7;
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  EXPECT_EQ(host.console(), "the run failed: the decoder broke down\n");
  for (const char* name : {"original.avi", "adjusted.avi"}) {
    EXPECT_TRUE(host.file(name).released) << name;
    EXPECT_EQ(host.file(name).frames.size(), 7u) << name;
  }
}

TEST(ErrorBoundary, AnExceptionInAnEncoderEndsTheRunWithOneLine) {
  FaultyHost host;
  host.frames = shaky_frames(30);
  host.adjusted_fails_at = 5;
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  EXPECT_EQ(host.console(), "cannot write adjusted.avi in " +
                                std::filesystem::current_path().string() +
                                ": the encoder broke down, the run ends\n");
  const size_t adjusted = host.file("adjusted.avi").frames.size();
  const size_t original = host.file("original.avi").frames.size();
  EXPECT_EQ(adjusted, 5u);
  // The other file has what was handed to it before the failure was seen:
  // at most the frames that were on their way.
  EXPECT_GE(original, adjusted);
  EXPECT_LE(original, adjusted + 3);
  EXPECT_TRUE(host.file("original.avi").released);
  EXPECT_TRUE(host.file("adjusted.avi").released);
}

TEST(ErrorBoundary, AnExceptionInAStepEndsTheRunWithOneLine) {
  // A floating-point frame in the middle of the clip: the tracker refuses it.
  ScriptedHost host;
  host.frames = shaky_frames(8);
  host.frames[5].convertTo(host.frames[5], CV_32FC3);
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  const std::string console = host.console();
  EXPECT_EQ(console.rfind("the run failed: ", 0), 0u) << console;
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
  for (const char* name : {"original.avi", "adjusted.avi"}) {
    EXPECT_TRUE(host.file(name).released) << name;
    EXPECT_EQ(host.file(name).frames.size(), 5u) << name;
  }
}

TEST(ErrorBoundary, FramesTooSmallToTrackEndTheRunBeforeAnyFile) {
  for (const RunKind kind : {RunKind::kFile, RunKind::kCamera}) {
    ScriptedHost host;
    host.frames.assign(4, cv::Mat(24, 40, CV_8UC3, cv::Scalar(90, 120, 30)));
    EXPECT_EQ(host.run(kind), RunEnd::kFailure);
    EXPECT_EQ(host.console(),
              "the frame is too small to track: 40x24 (at least 25x25 is needed)\n");
    EXPECT_TRUE(host.writers_created.empty());
  }
}

}  // namespace
