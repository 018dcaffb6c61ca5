// RunDriver: one run of the dialog, stepped from Qt's event loop. Each step
// of the session runs in a timer callback, so the dialog's own loop keeps
// running between frames and no wait nests another loop. The key waits are
// those the runs ask for: 10 ms after a presented frame (the key typed in an
// image window by then counts), and at a prompt of the marker run until a
// key comes or no window of the run is left on screen. Once the dialog has
// been asked to end (STOP, Escape, the close box), the next wait answers
// with a stop, so the run ends cleanly, its files closed. In the file run
// the next frame's step is taken during the 10 ms wait, and taken again
// with the command if a key came.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/dialog_host.h"
#include "session/pipeline.h"

class RunDriver : public QObject {
 public:
  // `ended` is called once, when the run has ended.
  RunDriver(RunKind kind, CDialogEx& dialog, std::function<void()> ended);
  // A run still going is stopped here: its files are closed.
  ~RunDriver() override;

  // Takes the first step as soon as the event loop runs.
  void start();
  bool running() const { return !session_->ended(); }

 private:
  void advance(RunCommand command);
  // The dialog's title says how far the run has got; back to its own at the
  // end, when the console gets a line saying where the files went.
  void show_progress();
  void finish(RunEnd end);
  void wait_at_prompt();
  bool stop_pending() const;

  CDialogEx& dialog_;
  DialogHost host_;
  std::unique_ptr<SteppedSession> session_;  // the run as the dialog plans it
  std::function<void()> ended_;
  // A file's next frame is at hand; a camera's comes when the camera gives
  // it, and reading it ahead would hold the wait back.
  const bool steps_ahead_;
  QString title_;  // the dialog's own
};
