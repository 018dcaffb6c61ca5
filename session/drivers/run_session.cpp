#include "session/drivers/run_session.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "session/drivers/output_guard.h"
#include "session/stages/prepared_input.h"

namespace {

// One line of an exception's text: OpenCV's carry the file and line and end
// with a line break.
std::string what_failed(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  if (const auto* cv_error = dynamic_cast<const cv::Exception*>(&e))
    return cv_error->func.empty() ? cv_error->err : cv_error->func + ": " + cv_error->err;
  std::string text = e.what();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int codec_of(RunKind kind) {
  return kind == RunKind::kCamera ? fourcc('X', 'V', 'I', 'D') : fourcc('P', 'I', 'M', '1');
}

}  // namespace

RunSession::RunSession(const RunPlan& plan, RunHost& host, PassMaker stages)
    : kind_(plan.kind),
      marker_needs_camera_(plan.marker_needs_camera),
      host_(host),
      make_stages_(std::move(stages)),
      console_(host.messages().out()) {}

RunSession::~RunSession() {
  // A step still taken ahead uses the run: it ends before anything goes.
  ahead_.finish();
  if (end_ || !outputs_) return;
  try {
    outputs_->release(false);
  } catch (...) {
    // A destructor must not throw; the files are as complete as they got.
  }
}

SessionStep RunSession::advance(RunCommand command) {
  if (end_) return {KeyWait::kNone, end_};
  try {
    if (!started_) {
      started_ = true;
      if (const std::optional<RunEnd> early = start()) return finish(*early);
      command = RunCommand::kNone;
    }
    return step(command);
  } catch (const std::exception& e) {
    say_why("the run failed: " + what_failed(e));
  } catch (...) {
    say_why("the run failed: an unknown error");
  }
  if (write_held_frames()) return {KeyWait::kNone, std::nullopt};
  return finish(RunEnd::kFailure);
}

bool RunSession::write_held_frames() {
  if (input_failed_ || frames_held_ == 0 || !run_ || !outputs_) return false;
  input_failed_ = true;
  wants_frame_ = false;
  frame_pending_ = false;
  return true;
}

std::optional<RunEnd> RunSession::start() {
  const bool shows = host_.view().shows_images();
  switch (kind_) {
    case RunKind::kFile: {
      const auto path = host_.input().choose_video_file("Open a video to stabilize");
      if (!path) return RunEnd::kCancelled;
      path_ = *path;
      if (input_is_an_output({"original.avi", "adjusted.avi"})) return RunEnd::kRefused;
      source_ = host_.input().open_video_file(path_);
      if (!source_ || !source_->is_opened()) {
        say_why("cannot open video file: " + path_);
        return RunEnd::kUnreadable;
      }
      break;
    }
    case RunKind::kCamera: {
      if (input_is_an_output({"original.avi", "adjusted.avi"})) return RunEnd::kRefused;
      source_ = host_.input().open_camera();
      if (!source_ || !source_->is_opened()) {
        return no_camera();
      }
      break;
    }
    case RunKind::kMarker: {
      const auto path = host_.input().choose_video_file("Open a video for marker deshake");
      if (!path) return RunEnd::kCancelled;
      path_ = *path;
      if (input_is_an_output({"original.avi", "adjusted.avi", "init.jpg"})) return RunEnd::kRefused;
      source_ = host_.input().open_video_file(path_);
      if (marker_needs_camera_) {
        camera_ = host_.input().open_camera();
        if (!camera_ || !camera_->is_opened()) {
          return no_camera();
        }
      }
      break;
    }
  }
  stages_ = make_stages_({console_, host_.messages().out(), shows});
  run_ = std::move(stages_.motion);
  if (stages_.input) run_ = with_input_stage(std::move(run_), stages_.input);
  run_->set_frame_rate(source_ && source_->is_opened() ? source_->frame_rate() : 0);
  outputs_ = std::make_unique<RunOutputs>(host_, codec_of(kind_));
  if (files_cannot_hold_frames()) return RunEnd::kRefused;

  frame_count_ = source_ ? source_->frame_count() : 0;
  frame_pending_ = read_frame();
  if (!frame_pending_) {
    // Nothing to run on: the files of an earlier run stay as they were.
    if (kind_ == RunKind::kMarker)
      host_.messages().out() << "end.." << std::endl;
    else
      say_why("no frame could be read from: " + describe_source());
    return RunEnd::kUnreadable;
  }
  // The image windows open once there is a frame to show: a cancelled file
  // dialog, a missing camera or an unreadable file leave none behind.
  if (kind_ == RunKind::kFile) host_.view().create_window("original");
  if (kind_ == RunKind::kMarker)
    for (const char* window : {"binary_marker", "projector_marker", "projector_adjust"})
      host_.view().create_window(window);
  return std::nullopt;
}

bool RunSession::files_cannot_hold_frames() {
  // Said before the first frame is read: a run whose files are sure to fail
  // would otherwise track every frame for nothing.
  const cv::Size size = source_ && source_->is_opened() ? source_->frame_size() : cv::Size();
  if (size.empty()) return false;
  const std::string why = outputs_->why_cannot_hold(size);
  if (why.empty()) return false;
  say_why("the frames of " + describe_source() + " are " + std::to_string(size.width) + "x" +
          std::to_string(size.height) + ", " + why + ", so the run does not start");
  return true;
}

RunEnd RunSession::no_camera() {
  const std::string line = "Could not initialize capturing...";
  host_.messages().err() << line << "\n";
  host_.messages().err().flush();
  host_.messages().alert(line);
  return RunEnd::kUnreadable;
}

bool RunSession::input_is_an_output(std::initializer_list<const char*> names) {
  // Writing the outputs would destroy the input: said before anything is
  // opened, so the input and the earlier outputs stay as they are. Every
  // input counts: the chosen file, and the file a camera reads when one
  // stands in for it (the marker run reads its camera only where it needs
  // one).
  std::vector<std::string> inputs;
  if (kind_ != RunKind::kCamera) inputs.push_back(path_);
  const bool reads_camera =
      kind_ == RunKind::kCamera || (kind_ == RunKind::kMarker && marker_needs_camera_);
  if (reads_camera)
    if (const std::optional<std::string> camera = host_.input().camera_file())
      inputs.push_back(*camera);
  const auto found = find_overwritten_input(host_.places(), inputs, {names.begin(), names.end()});
  if (found) say_why(refusal_line(*found));
  return found.has_value();
}

std::string RunSession::describe_source() const {
  return kind_ == RunKind::kCamera ? "the camera" : path_;
}

bool RunSession::read_frame() {
  std::string notice;
  const bool got = fetch_frame(notice);
  take_frame(got, notice);
  return got;
}

bool RunSession::fetch_frame(std::string& notice) {
  if (!source_ || !source_->is_opened()) return false;
  const bool got = source_->read(frame_.pixels);
  if (got) {
    frame_.index = frames_read_;
    frame_.time_s = frame_time(frame_.index);
  }
  // What the source has to say about the input (damaged frames it skipped).
  notice = source_->take_notice();
  return got;
}

void RunSession::take_frame(bool got, const std::string& notice) {
  if (!notice.empty()) host_.messages().out() << notice << std::endl;
  // The end came before the input's last frame: the notice said how many
  // could not be read, and the run has not had the whole input.
  if (!got && source_ && source_->fell_short() && !input_short_) {
    input_short_ = true;
    // The notice's last line says how many.
    keep_why(notice.substr(notice.find_last_of('\n') + 1));
  }
  if (!got) return;
  ++frames_read_;
  // The camera of the marker run gives one frame per frame step; it feeds
  // nothing.
  if (camera_) camera_->read(camera_frame_);
}

void RunSession::step_ahead() {
  if (ahead_.taken() || end_ || !run_ || !wants_frame_ || frame_pending_ || first_size_.empty())
    return;
  console_.forget_statement();
  ahead_.take(
      *run_, [this](std::string& notice) { return fetch_frame(notice); }, frame_, first_size_);
}

std::optional<StepResult> RunSession::settle_ahead(RunCommand command, bool& read) {
  read = false;
  std::optional<StepAhead::Settled> ahead = ahead_.settle(command);
  if (!ahead) return std::nullopt;
  // A stop comes before the frame would have been read: it is not taken.
  if (command == RunCommand::kStop) return std::nullopt;
  if (ahead->read.error) std::rethrow_exception(ahead->read.error);
  take_frame(ahead->read.got, ahead->read.notice);
  read = true;
  frame_pending_ = ahead->read.got;
  // The step's lines follow what the source said about its frame.
  return ahead_.keep(*ahead);
}

SessionStep RunSession::step(RunCommand command) {
  bool read_ahead = false;
  std::optional<StepResult> kept = settle_ahead(command, read_ahead);
  const Frame* frame = nullptr;  // stays null at the end of the input
  if (wants_frame_ && command != RunCommand::kStop && !input_failed_) {
    // The first frame was read by start(); every later one is read here,
    // unless it was read ahead.
    if (!frame_pending_ && !read_ahead) frame_pending_ = read_frame();
    if (frame_pending_) {
      const cv::Size size = frame_.pixels.size();
      if (first_size_.empty()) first_size_ = size;
      if (size != first_size_) {
        say_why("frame size changed from " + std::to_string(first_size_.width) + "x" +
                std::to_string(first_size_.height) + " to " + std::to_string(size.width) + "x" +
                std::to_string(size.height) + ", the run ends");
        if (!write_held_frames()) return finish(RunEnd::kFailure);
      } else {
        frame = &frame_;
      }
    }
  }
  frame_pending_ = false;

  if (!kept) console_.forget_statement();
  const StepResult result = kept ? std::move(*kept) : run_->step(frame, command);
  // The run's own failure: its last statement says why.
  if (result.end == RunEnd::kFailure) keep_why(console_.last_statement());
  frames_held_ = result.frames_held;
  carry_out(result, frame);
  if (outputs_failed()) return finish(RunEnd::kFailure);
  if (result.end) return finish(*result.end);
  wants_frame_ = result.wants_frame;
  return {result.wait, std::nullopt};
}

void RunSession::carry_out(const StepResult& result, const Frame* frame) {
  for (const auto& [window, image] : result.shown) host_.view().show_image(window, image);
  if (!result.picture.empty()) host_.output().present(result.picture);
  const Frame* input = frame;
  double time = frame ? frame->time_s : -1;
  Frame held;
  if (result.held_back) {
    // The frame written is an earlier one: its own index and time stamp,
    // and the frame as it was read.
    const bool writes = result.written_index >= 0;
    held = {result.original, result.written_index, writes ? result.written_time_s : -1};
    time = held.time_s;
    input = writes && !held.pixels.empty() ? &held : nullptr;
  }
  // The frame as read goes to its file without a copy where the source
  // never writes into its frames again.
  if (!result.original.empty())
    outputs_->write_original(result.original,
                             result.original.data == frame_.pixels.data && source_->frames_stay(),
                             time);
  cv::Mat adjusted = result.adjusted;
  if (!adjusted.empty() && input) adjusted = stages_.render->render(*input, result);
  if (!adjusted.empty()) outputs_->write_adjusted(adjusted, time);
  if (!result.saved_name.empty()) host_.output().save_image(result.saved_name, result.saved);
  if (!input) return;
  // A file that has failed drops its frames: the observers see none written.
  if (outputs_->adjusted_dropped()) adjusted = cv::Mat();
  const FrameRecord record{input, &result, adjusted, stages_.render.get(), stages_.path};
  for (FrameObserver* observer : stages_.observers) observer->observe(record);
}

double RunSession::frame_time(long index) {
  const double stamp = source_->timestamp();
  // Not known before any frame had a time: it stays unknown.
  if (stamp < 0 && last_time_ < 0) return -1;
  if (stamp >= 0 && first_timestamp_ < 0) first_timestamp_ = stamp;
  double time = stamp >= 0 ? stamp - first_timestamp_ : last_time_;
  // A time that is missing or does not come after the last (a source that
  // loses its stamps near the end) is taken as one frame after it.
  if (index > 0 && time <= last_time_) {
    const double rate = source_->frame_rate();
    time = last_time_ + (rate > 0 ? 1.0 / rate : 0.05);
  }
  last_time_ = time;
  return time;
}

bool RunSession::outputs_failed() {
  const std::string failure = outputs_ ? outputs_->failure() : std::string();
  if (failure.empty() || failure_said_) return !failure.empty();
  failure_said_ = true;
  say_why("cannot write " + failure + ", the run ends");
  return true;
}

void RunSession::say_why(const std::string& line) {
  host_.messages().out() << line << std::endl;
  keep_why(line);
}

void RunSession::keep_why(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) why_ended_.push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

std::vector<std::string> RunSession::end_lines() const {
  std::vector<std::string> lines;
  if (outputs_) lines = outputs_->not_created_lines();
  lines.insert(lines.end(), why_ended_.begin(), why_ended_.end());
  return lines;
}

SessionStep RunSession::finish(RunEnd end) {
  if ((end == RunEnd::kEndOfInput && input_short_) || input_failed_) end = RunEnd::kFailure;
  if (outputs_) {
    // A camera has no end of its own: its stop is where its input ends,
    // unless the stop came from elsewhere (SIGTERM, SIGHUP).
    const bool camera_end =
        kind_ == RunKind::kCamera && end == RunEnd::kEscape && host_.input().stop_is_camera_end();
    outputs_->release(end == RunEnd::kEndOfInput || camera_end);
    // Closing writes the rest of a file: that may fail too (a full disk).
    if (outputs_failed()) end = RunEnd::kFailure;
  }
  // The camera and the decoder are let go at once, not when the host drops
  // the session.
  source_.reset();
  camera_.reset();
  end_ = end;
  return {KeyWait::kNone, end_};
}
