/*
 * Plays a run to its end with scripted keys, frames from memory and recorded output. run() makes a
 * session on this host, then passes each wait that the session reports to answer(), which turns
 * the next scripted key into a command. Prompts and frame waits are counted apart, and run() does
 * not reset the counts, so a second run on the same host goes on in the script.
 */
#include "tests/support/scripted_host.h"

#include "session/drivers/key_commands.h"
#include "session/drivers/run_loop.h"

namespace {

// The marker run's camera: always a frame, counted, feeding nothing.
class CountingCamera : public FrameSource {
 public:
  CountingCamera(bool opened, int& reads) : opened_(opened), reads_(reads) {}
  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override {
    ++reads_;
    frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0));
    return true;
  }
  cv::Size frame_size() const override { return {4, 4}; }

 private:
  bool opened_;
  int& reads_;
};

}  // namespace

std::vector<std::string> ScriptedHost::shown_windows() const {
  std::vector<std::string> names;
  for (const auto& s : shown) names.push_back(s.first);
  return names;
}

RunEnd ScriptedHost::run(RunKind kind) {
  RunPlan plan;
  plan.kind = kind;
  return run(plan);
}

RunEnd ScriptedHost::run(const RunPlan& plan, std::vector<FrameObserver*> observers) {
  // Set before the session is made, because camera_source() chooses the camera by it.
  kind_ = plan.kind;
  const std::unique_ptr<SteppedSession> session =
      make_session(build_pipeline(plan, std::move(observers)), *this);
  if (!step_ahead) return run_to_end(*session, [this](KeyWait wait) { return answer(wait); });
  SessionStep step = session->advance();
  while (!step.end) {
    // Called before the key is answered, so a command can arrive when the session has already gone
    // ahead.
    if (step.wait == KeyWait::kFrame) session->step_ahead();
    step = session->advance(answer(step.wait));
  }
  return *step.end;
}

RunCommand ScriptedHost::answer(KeyWait wait) {
  if (wait == KeyWait::kNone) return RunCommand::kNone;
  if (wait == KeyWait::kPrompt) {
    waits.push_back(0);
    const size_t prompt = prompts_++;
    // Prompts count from 0, so a stop_at_prompt of 1 stops at the second, and a negative one never
    // matches. Once set, stopped_ also turns later frame waits into kStop.
    if (static_cast<int>(prompt) == stop_at_prompt) stopped_ = true;
    if (stopped_) return RunCommand::kStop;
    return command_for_key(prompt < prompt_keys.size() ? prompt_keys[prompt] : -1, wait);
  }
  waits.push_back(10);
  // Looked up by the number of the frame wait, from 0; a wait without an entry counts too and
  // passes -1 as its key.
  const auto key = keys.find(frame_waits_++);
  if (stopped_) return RunCommand::kStop;
  return command_for_key(key == keys.end() ? -1 : key->second, wait);
}

std::unique_ptr<FrameSource> ScriptedHost::file_source(const std::string&) {
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameSource> ScriptedHost::camera_source() {
  if (kind_ == RunKind::kMarker) {
    camera_opened = camera_opens;
    return std::make_unique<CountingCamera>(camera_opens, camera_reads);
  }
  camera_opened = source_opens;
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameWriter> ScriptedHost::file_writer(const WriterSettings& settings) {
  // Like a real writer, none is made without a frame size.
  return record_video(files, writers_created, settings, writers_open && settings.size.area() > 0);
}
