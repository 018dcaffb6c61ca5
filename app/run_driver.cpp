#include "app/run_driver.h"

#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/image_window_keys.h"
#include "session/drivers/key_commands.h"

namespace {
constexpr int kFrameWaitMs = 10;
constexpr int kPromptPollMs = 30;  // how often a prompt looks for its key

// The dialog's runs as they are, with their black border.
RunPlan dialog_plan(RunKind kind) {
  RunPlan plan;
  plan.kind = kind;
  return plan;
}
}  // namespace

RunDriver::RunDriver(RunKind kind, CDialogEx& dialog, std::function<void()> ended)
    : dialog_(dialog),
      host_(dialog),
      session_(make_session(build_pipeline(dialog_plan(kind)), host_)),
      ended_(std::move(ended)),
      steps_ahead_(kind == RunKind::kFile) {
  // Keys typed into image windows between runs belong to no run.
  ImageWindowKeys::instance().clear();
}

RunDriver::~RunDriver() {
  if (!session_->ended()) session_->advance(RunCommand::kStop);
}

void RunDriver::start() {
  bring_console_forward();  // above the dialog, for the run's lines
  QTimer::singleShot(0, this, [this] { advance(RunCommand::kNone); });
}

bool RunDriver::stop_pending() const { return dialog_.end_requested() || !dialog_.IsWindow(); }

void RunDriver::advance(RunCommand command) {
  if (stop_pending()) command = RunCommand::kStop;
  const SessionStep step = session_->advance(command);
  if (step.end) return finish(*step.end);
  show_progress();
  switch (step.wait) {
    case KeyWait::kNone: QTimer::singleShot(0, this, [this] { advance(RunCommand::kNone); }); break;
    case KeyWait::kFrame:
      if (steps_ahead_) session_->step_ahead();
      QTimer::singleShot(kFrameWaitMs, Qt::PreciseTimer, this, [this] {
        advance(command_for_key(ImageWindowKeys::instance().take(), KeyWait::kFrame));
      });
      break;
    case KeyWait::kPrompt: wait_at_prompt(); break;
  }
}

void RunDriver::show_progress() {
  QWidget* window = dialog_.widget();
  if (!window || session_->frames_read() == 0) return;
  if (title_.isEmpty()) title_ = window->windowTitle();
  QString title = QStringLiteral("%1 - frame %2").arg(title_).arg(session_->frames_read());
  if (session_->frame_count() > 0) title += QStringLiteral(" of %1").arg(session_->frame_count());
  window->setWindowTitle(title);
}

void RunDriver::finish(RunEnd end) {
  if (QWidget* window = dialog_.widget(); window && !title_.isEmpty())
    window->setWindowTitle(title_);
  if (session_->made_files()) {
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    host_.out() << "original.avi and adjusted.avi are in " << folder << std::endl;
  }
  host_.run_ended(end);
  if (ended_) ended_();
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
