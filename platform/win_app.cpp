#include "platform/win_app.h"

#include <QApplication>
#include <clocale>
#include <opencv2/highgui.hpp>

#include "platform/console.h"
#include "platform/image_window_placement.h"
#include "platform/resources.h"

namespace {
CWinApp* the_app = nullptr;
}

CWinApp::CWinApp(const char* app_name) : app_name_(app_name ? app_name : "") { the_app = this; }

CWinApp::~CWinApp() {
  if (the_app == this) the_app = nullptr;
}

HICON CWinApp::LoadIcon(int id) const { return ::LoadIcon(id); }

CWinApp* AfxGetApp() { return the_app; }

CWnd* AfxGetMainWnd() { return the_app ? the_app->m_pMainWnd : nullptr; }

int AfxWinMain(int argc, char** argv) {
  QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // QApplication took it from the environment
  place_new_image_windows();
  if (the_app) the_app->InitInstance();
  cv::destroyAllWindows();
  FreeConsole();
  return 0;
}
