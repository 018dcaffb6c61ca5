// dialog_run_bench CLIP: the dialog's "OpenVideo" run on a clip, offscreen,
// from the click to the run's end: frames per second and milliseconds a frame
// beyond the 10 ms key wait each presented frame has.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <opencv2/videoio.hpp>

#include "app/tavrin_dlg.h"
#include "io/thread_budget.h"
#include "platform/console.h"
#include "platform/resources.h"
#include "platform/win_app.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_run_bench CLIP\n");
    return 2;
  }
  const std::string clip = std::filesystem::absolute(argv[1]).string();
  const long frames = static_cast<long>(cv::VideoCapture(clip).get(cv::CAP_PROP_FRAME_COUNT));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  register_tavrin_resources();
  apply_thread_budget();  // as the program sets it at start-up
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  CWinApp app;
  CTavrinDlg dlg;
  app.m_pMainWnd = &dlg;
  if (!dlg.Create()) return 1;
  FreeConsole();

  // The file dialog is answered as a user would: the path, then Open.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) {
        fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(clip));
        QMetaObject::invokeMethod(fd, "accept");
      }
  });
  answer.start(5);
  QElapsedTimer clock;
  clock.start();
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_VIDEO, BN_CLICKED));
  // Waits for events as the program's own loop does (the answering timer
  // wakes it every 5 ms), rather than spinning a core.
  while (dlg.run_in_progress()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = clock.elapsed() / 1000.0;
  std::printf("dialog OpenVideo %ld frames: %.1f fps, %.1f ms a frame beyond the 10 ms key wait\n",
              frames, frames / seconds, 1000.0 * seconds / frames - 10.0);
  app.m_pMainWnd = nullptr;
  return 0;
}
