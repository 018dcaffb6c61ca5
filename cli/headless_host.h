// The host of tavrin-cli: no windows and no key waits. Files go to the
// output directory; a progress line goes to standard error when it is a
// terminal; Ctrl-C asks the run to stop as Escape would. The video I/O is
// overlapped with the run (session/host/whole_host.h) where the thread budget
// leaves room for it.
#pragma once

#include <csignal>
#include <string>

#include "cli/run_options.h"
#include "io/container_writer.h"
#include "io/placed_writer.h"
#include "session/drivers/run_session.h"
#include "session/host/run_host.h"
#include "session/host/whole_host.h"
#include "session/stages/report_observer.h"

class HeadlessHost : public WholeHost {
 public:
  explicit HeadlessHost(HeadlessOptions options) : options_(std::move(options)) {}

  std::optional<std::string> choose_video_file(const std::string&) override {
    return options_.input;
  }
  // The file of --from, or the one TAVRIN_CAMERA names.
  std::optional<std::string> camera_file() const override;
  std::string why_files_cannot_hold(const WriterSettings& settings) const override;
  bool save_image(const std::string& name, const cv::Mat& image) override;
  std::string output_path(const std::string& name) const override;
  std::string output_label(const std::string& name) const override;
  // The report's four files, with --report; with -o, the file a run that
  // does not finish keeps what it wrote in (out.failed.mp4).
  std::vector<std::string> extra_outputs() const override;

  void create_window(const std::string&) override {}
  void show_image(const std::string&, const cv::Mat&) override {}
  bool shows_images() const override { return false; }
  void present(const cv::Mat&) override {}

  // Ctrl-C is the camera run's end; SIGTERM and SIGHUP end it early.
  bool stop_is_camera_end() const override { return stop_signal() == 0 || stop_signal() == SIGINT; }

  // The progress line says which pass of two it counts.
  void pass_started(int pass, int passes, bool analysing) override;

  std::ostream& out() override;
  std::ostream& err() override;

  // The command after a wait: a stop once one was requested; at a prompt of
  // the marker run, the start (tavrin-cli adjusts from the first frame);
  // nothing otherwise.
  virtual RunCommand answer(KeyWait wait);

  // Runs the session in a plain loop to its end.
  RunEnd run(RunKind kind);
  // After run(): a file could not be created or was not written completely.
  bool outputs_incomplete() const { return outputs_incomplete_; }
  // After run(): the run wrote frames (its files were made).
  bool made_files() const { return made_files_; }
  // Why the input video did not open, as far as its source knows.
  const SourceFailure& source_failure() const { return source_failure_; }
  // After run(): the console lines that tell why the run did not end well
  // (the session's, and the host's own on the -o file and the report).
  const std::vector<std::string>& end_lines() const { return end_lines_; }

  // Set from the signal handler, with the signal that asked.
  static void request_stop(int signal);
  static bool stop_requested();
  static int stop_signal();

 protected:
  std::unique_ptr<FrameSource> file_source(const std::string& path) override;
  std::unique_ptr<FrameSource> camera_source() override;
  std::unique_ptr<FrameWriter> file_writer(const WriterSettings& settings) override;
  IoOverlap io_overlap() const override;
  // The progress line counts the frames the run has taken.
  std::unique_ptr<FrameSource> as_taken(std::unique_ptr<FrameSource> source) override;

 private:
  // Writes the report, if one was asked for; false, said on the console,
  // when a file of it could not be written.
  bool write_report(ReportObserver& report);
  // Takes what the run's files need of an opened source.
  std::unique_ptr<FrameSource> note_source(std::unique_ptr<FrameSource> source);
  // The input is a pipe (io/video_source.h): the source alone reads it.
  bool reads_a_pipe() const;

  // The writer of -o FILE.
  std::unique_ptr<FrameWriter> create_output_file(const WriterSettings& settings);
  // With --strict-streams: each stream -o would leave out, said in one line;
  // false when there is one.
  bool keeps_every_stream();
  // After the run: what -o left out past the start, and where its file is
  // when it did not take the name.
  void tell_output_end();
  // After the run: where the -o file is when it did not take its name.
  std::string output_kept_as() const;

  HeadlessOptions options_;
  bool outputs_incomplete_ = false;
  bool made_files_ = false;
  SourceFailure source_failure_;
  std::vector<std::string> end_lines_;
  double source_rate_ = 0;
  // The -o file's writer (the session owns it) and how many of its
  // left-out lines were said.
  ContainerWriter* output_file_ = nullptr;
  // The writer of -o FILE.avi (the session owns it).
  PlacedWriter* placed_avi_ = nullptr;
  size_t left_out_said_ = 0;
};
