#include "report/motion_report.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "report/motion_plot.h"
#include "report/path_plot.h"
#include "report/whole_file.h"

namespace {

// The QApplication Qt Charts draws with: the program's own, or one made for
// the drawing (on the offscreen platform when there is no display) and gone
// afterwards. Qt sets the C locale from the environment; the one the program
// had is put back, so no later number is printed with a decimal comma.
class DrawingApplication {
 public:
  DrawingApplication() {
    if (QCoreApplication::instance()) return;
    saved_locale_ = std::setlocale(LC_ALL, nullptr);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own notes (no runtime directory and the like) stay off the
    // console, which holds the program's lines.
    previous_handler_ = qInstallMessageHandler(drop_notes);
    own_ = std::make_unique<QApplication>(argc_, argv_);
  }
  ~DrawingApplication() {
    if (!own_) return;
    own_.reset();
    qInstallMessageHandler(previous_handler_);
    std::setlocale(LC_ALL, saved_locale_.c_str());
  }
  DrawingApplication(const DrawingApplication&) = delete;
  DrawingApplication& operator=(const DrawingApplication&) = delete;

  bool usable() const { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

 private:
  int argc_ = 1;
  char name_[16] = "tavrin-cli";
  char* argv_[2] = {name_, nullptr};
  static void drop_notes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }

  QtMessageHandler previous_handler_ = nullptr;
  std::string saved_locale_;
  std::unique_ptr<QApplication> own_;
};

}  // namespace

std::vector<std::string> motion_report_files(const std::string& dir, bool with_path) {
  std::vector<std::string> files;
  for (const char* name : {"motion.csv", "summary.json", "motion.png", "motion.svg"})
    files.push_back((std::filesystem::path(dir) / name).string());
  if (with_path)
    for (const char* name : {"path.png", "path.svg"})
      files.push_back((std::filesystem::path(dir) / name).string());
  return files;
}

std::vector<std::string> write_motion_report(RunReport& report) {
  std::vector<std::string> errors;
  std::string error;
  bool no_dir = false;
  if (!report.finish_csv(&error, &no_dir)) errors.push_back(error);
  if (no_dir) return errors;
  const std::string& base = report.base();
  std::string reason;
  const std::string summary =
      motion_summary_json(report.figures(), report.totals(), report.meter());
  if (!write_whole_file(base + "summary.json", summary, &reason))
    errors.push_back("cannot write " + base + "summary.json: " + reason);
  DrawingApplication application;
  if (!application.usable()) {
    errors.push_back("the motion plot needs a QApplication");
    return errors;
  }
  // The path plot is drawn whatever became of the motion plot.
  draw_motion_plot(report.motion_series(), base + "motion.png", base + "motion.svg", &errors);
  if (report.path_series().any)
    draw_path_plot(report.path_series(), base + "path.png", base + "path.svg", &errors);
  return errors;
}
