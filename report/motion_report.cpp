#include "report/motion_report.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "report/motion_csv.h"
#include "report/motion_plot.h"
#include "report/path_plot.h"

namespace {

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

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

bool write_motion_report(const std::string& dir, const std::vector<MotionRow>& rows,
                         const RunTotals& totals, const OutputMeter& meter, std::string* error) {
  if (!QDir().mkpath(QString::fromStdString(dir)))
    return fail(error, "cannot make the report directory " + dir);
  const std::string base = QDir(QString::fromStdString(dir)).absolutePath().toStdString() + "/";
  if (!write_motion_csv(base + "motion.csv", rows))
    return fail(error, "cannot write " + base + "motion.csv");
  if (!write_motion_summary(base + "summary.json", rows, totals, meter))
    return fail(error, "cannot write " + base + "summary.json");
  DrawingApplication application;
  if (!application.usable()) return fail(error, "the motion plot needs a QApplication");
  if (!draw_motion_plot(rows, meter.left(), base + "motion.png", base + "motion.svg", error))
    return false;
  const bool path =
      std::any_of(rows.begin(), rows.end(), [](const MotionRow& r) { return r.path.has_value(); });
  return !path || draw_path_plot(rows, base + "path.png", base + "path.svg", error);
}
