// A run session: one run of "OpenVideo", "OpenCamera" or "Marker deshake"
// from its start (the file dialog, the windows, the source) to its end, with
// its two files. The host calls advance() again and again, each time with
// the command that came during the wait the last call asked for, until the
// session has ended; the dialog does that on a timer, tavrin-cli and the
// tests in a plain loop (session/drivers/run_loop.h). Its stages are made as the
// pipeline chose them (session/pipeline.h): the session chooses none.
//
// This is the one place where a run's failures are caught: an exception in
// the run's step, in the source (its reader thread included) or in a writer
// (its encoder thread included), and a file that failed while being written,
// end the run with one console line saying what failed; both files are then
// closed, playable, and the run ends with kFailure. So does a run whose input
// ended before all the frames it declares (a file cut short).
#pragma once

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/run_step.h"
#include "session/drivers/held_console.h"
#include "session/drivers/run_outputs.h"
#include "session/drivers/step_ahead.h"
#include "session/drivers/stepped_session.h"
#include "session/host/run_host.h"
#include "session/pass_stages.h"
#include "session/run_plan.h"
#include "session/stages/stages.h"

class RunSession : public SteppedSession {
 public:
  // The pass's stages are made when it starts, once its source is open.
  RunSession(const RunPlan& plan, RunHost& host, PassMaker stages);
  // Closes the files of a run that did not reach its end.
  ~RunSession();

  SessionStep advance(RunCommand command = RunCommand::kNone) override;

  // Called by a host that has just begun the wait after a presented frame:
  // reads the next frame and takes its step on the session's worker, as if
  // no command will come. The next advance() keeps that step when none
  // came; when one came it takes the step back and steps again with the
  // command, so what the run does and says is the same either way. Runs
  // that cannot be put back (the marker run, --precise) are not stepped
  // ahead.
  void step_ahead() override;

  bool ended() const override { return end_.has_value(); }
  std::optional<RunEnd> end() const override { return end_; }
  bool outputs_incomplete() const override { return outputs_ && outputs_->incomplete(); }
  long frames_read() const override { return frames_read_; }
  bool made_files() const override { return outputs_ && outputs_->made(); }
  long frame_count() const override { return frame_count_; }
  std::vector<std::string> end_lines() const override;

 private:
  std::optional<RunEnd> start();
  SessionStep step(RunCommand command);
  bool read_frame();
  // read_frame() in two halves: the read, which keeps what the source said
  // about the frame, and the frame taken into the run (the notice said, the
  // frame counted).
  bool fetch_frame(std::string& notice);
  void take_frame(bool got, const std::string& notice);
  // Settles a step taken ahead now that the command is known; returns its
  // result when it is kept. Sets `read` when the step's frame was read
  // ahead (it is then in frame_, pending, unless the input had ended).
  std::optional<StepResult> settle_ahead(RunCommand command, bool& read);
  // Shows, presents, writes and saves what the step gave.
  void carry_out(const StepResult& result, const Frame* frame);
  // The time stamp of the frame read last (frame `index`), counted from the
  // first frame's.
  double frame_time(long index);
  // Says, once, that a file failed; true when one has.
  bool outputs_failed();
  // Says a line that tells why the run ends (or does not start).
  void say_why(const std::string& line);
  // Keeps the lines of text (said already) as lines that tell why.
  void keep_why(const std::string& text);
  SessionStep finish(RunEnd end);
  // After a failure of the input (a frame of another size, an error): true
  // when the run holds frames back and has not yet been given the end, which
  // it is then, so it writes them before the run ends.
  bool write_held_frames();
  std::string describe_source() const;
  // True, with a console line, when the source's frames are larger than the
  // run's files can hold.
  bool files_cannot_hold_frames();
  // The one line, on standard error, of a camera that cannot be opened.
  RunEnd no_camera();
  // True, with a console line, when an input of the run (its chosen file, the
  // file its camera reads) is one of these outputs.
  bool input_is_an_output(std::initializer_list<const char*> names);

  const RunKind kind_;
  const bool marker_needs_camera_;
  RunHost& host_;
  PassMaker make_stages_;
  PassStages stages_;
  HeldConsole console_;  // the run's console
  bool started_ = false;
  std::optional<RunEnd> end_;
  std::string path_;
  std::unique_ptr<FrameSource> source_, camera_;
  std::unique_ptr<SteppedRun> run_;
  StepAhead ahead_{console_, host_};
  std::unique_ptr<RunOutputs> outputs_;
  Frame frame_;  // the frame read last, with its index and time stamp
  cv::Mat camera_frame_;
  cv::Size first_size_;
  bool frame_pending_ = false;  // frame_ holds a frame the run has not had yet
  bool wants_frame_ = true;
  bool failure_said_ = false;
  bool input_short_ = false;   // the input ended before the frames it declares
  bool input_failed_ = false;  // the run writes the frames it holds, then fails
  std::vector<std::string> why_ended_;
  double first_timestamp_ = -1;
  double last_time_ = -1;
  long frames_read_ = 0;
  long frame_count_ = 0;
  int frames_held_ = 0;  // by a run that holds frames back, after its last step
};
