#include "app/run_driver.h"

#include <QTimer>

#include "platform/dialog.h"
#include "platform/image_window_keys.h"
#include "session/key_commands.h"

namespace {
constexpr int kFrameWaitMs = 10;
constexpr int kPromptPollMs = 30;  // how often a prompt looks for its key
}  // namespace

RunDriver::RunDriver(RunKind kind, CDialogEx& dialog, std::function<void()> ended)
    : dialog_(dialog), host_(dialog), session_(kind, host_), ended_(std::move(ended)) {
  // Keys typed into image windows between runs belong to no run.
  ImageWindowKeys::instance().clear();
}

RunDriver::~RunDriver() {
  if (!session_.ended()) session_.advance(RunCommand::kStop);
}

void RunDriver::start() {
  QTimer::singleShot(0, this, [this] { advance(RunCommand::kNone); });
}

bool RunDriver::stop_pending() const { return dialog_.end_requested() || !dialog_.IsWindow(); }

void RunDriver::advance(RunCommand command) {
  if (stop_pending()) command = RunCommand::kStop;
  const SessionStep step = session_.advance(command);
  if (step.end) {
    if (ended_) ended_();
    return;
  }
  switch (step.wait) {
    case KeyWait::kNone: QTimer::singleShot(0, this, [this] { advance(RunCommand::kNone); }); break;
    case KeyWait::kFrame:
      QTimer::singleShot(kFrameWaitMs, Qt::PreciseTimer, this, [this] {
        advance(command_for_key(ImageWindowKeys::instance().take(), KeyWait::kFrame));
      });
      break;
    case KeyWait::kPrompt: wait_at_prompt(); break;
  }
}

void RunDriver::wait_at_prompt() {
  if (stop_pending()) return advance(RunCommand::kStop);
  const int key = ImageWindowKeys::instance().take();
  // A prompt goes on with any key; with no window left to type in, it goes
  // on as if one had come.
  if (key > 0 || !host_.any_window_visible())
    return advance(command_for_key(key, KeyWait::kPrompt));
  QTimer::singleShot(kPromptPollMs, this, [this] { wait_at_prompt(); });
}
