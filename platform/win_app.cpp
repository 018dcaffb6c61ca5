#include "platform/win_app.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <opencv2/highgui.hpp>

#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/end_signals.h"
#include "platform/image_window_placement.h"
#include "platform/resources.h"

namespace {
CWinApp* the_app = nullptr;

// An end signal closes what is open as the user would: the modal dialogs
// first (a file dialog answers cancel), then the main window, whose run
// stops at its next wait with its files closed. Without a main window
// nothing is under way, and the program ends at once.
void end_on_signal(int signal) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isModal()) window->close();
  if (auto* dialog = dynamic_cast<CDialogEx*>(AfxGetMainWnd()))
    dialog->DestroyWindow();
  else
    std::_Exit(128 + signal);
}

}  // namespace

CWinApp::CWinApp(const char* app_name) : app_name_(app_name ? app_name : "") { the_app = this; }

CWinApp::~CWinApp() {
  if (the_app == this) the_app = nullptr;
}

HICON CWinApp::LoadIcon(int id) const { return ::LoadIcon(id); }

CWinApp* AfxGetApp() { return the_app; }

CWnd* AfxGetMainWnd() { return the_app ? the_app->m_pMainWnd : nullptr; }

int AfxWinMain(int argc, char** argv) {
  // Fonts carry the screen's scale (dialog_scale.h): Qt's device pixel
  // ratio, in whole steps, would double every window at 144 dpi. A
  // QT_SCALE_FACTOR the user sets still applies, to every window alike.
  QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
  QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // QApplication took it from the environment
  place_new_image_windows();
  watch_end_signals(end_on_signal);
  if (the_app) the_app->InitInstance();
  cv::destroyAllWindows();
  FreeConsole();
  const int signal = end_signal_received();
  return signal ? 128 + signal : 0;
}
