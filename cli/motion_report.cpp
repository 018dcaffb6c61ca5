#include "cli/motion_report.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <locale>
#include <memory>

#include "cli/motion_plot.h"

namespace {

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A field of the CSV, quoted when it holds a separator, a quote or a line end.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

bool write_csv(const std::string& path, const std::vector<MotionRow>& rows) {
  std::ofstream out(path, std::ios::binary);
  out.imbue(std::locale::classic());  // a decimal point whatever the user's locale
  out << std::fixed
      << "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event\n";
  // Fixed decimals; a value that rounds to zero is written without a sign.
  auto put = [&](double v, int decimals) -> std::ostream& {
    const double unit = std::pow(10.0, decimals);
    return out << std::setprecision(decimals) << std::round(v * unit) / unit + 0.0;
  };
  for (const MotionRow& r : rows) {
    const Correction& c = r.correction;
    out << r.index << ',';
    put(r.time_s, 6) << ',';
    put(c.dx, 4) << ',';
    put(c.dy, 4) << ',';
    put(c.angle_deg, 5) << ',';
    put(c.scale, 6) << ',' << r.features_tracked << ',' << r.features_used << ','
                    << csv_field(r.event) << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

QJsonValue number(double v) { return std::isfinite(v) ? QJsonValue(v) : QJsonValue(); }

struct Spread {
  double rms = NAN, max = NAN;
};

// RMS and maximum of the lengths of (dx, dy), over the finite ones.
template <typename Items, typename Get>
Spread spread_of(const Items& items, Get get) {
  double sum = 0, max = 0;
  int64_t n = 0;
  for (const auto& item : items) {
    const Correction& c = get(item);
    const double length = std::hypot(c.dx, c.dy);
    if (!std::isfinite(length)) continue;
    sum += length * length;
    max = std::max(max, length);
    ++n;
  }
  if (n == 0) return {};
  return {std::sqrt(sum / static_cast<double>(n)), max};
}

bool write_summary(const std::string& path, const std::vector<MotionRow>& rows,
                   const RunTotals& totals, const OutputMeter& meter) {
  const Spread correction =
      spread_of(rows, [](const MotionRow& r) -> const Correction& { return r.correction; });
  const Spread left =
      spread_of(meter.left(), [](const LeftShake& l) -> const Correction& { return l.left; });
  QJsonObject o;
  o["frames_read"] = static_cast<qint64>(totals.frames_read);
  o["frames_written"] = static_cast<qint64>(totals.frames_written);
  o["recoveries"] = static_cast<qint64>(totals.recoveries);
  o["correction_rms_px"] = number(correction.rms);
  o["correction_max_px"] = number(correction.max);
  o["fidelity_input_db"] = number(meter.input_fidelity_db());
  o["fidelity_output_db"] = number(meter.output_fidelity_db());
  o["black_border_share"] = number(meter.black_border_share());
  o["left_rms_px"] = number(left.rms);
  o["left_max_px"] = number(left.max);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
  return file.write(bytes) == bytes.size() && file.flush();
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

bool write_motion_report(const std::string& dir, const std::vector<MotionRow>& rows,
                         const RunTotals& totals, const OutputMeter& meter, std::string* error) {
  if (!QDir().mkpath(QString::fromStdString(dir)))
    return fail(error, "cannot make the report directory " + dir);
  const std::string base = QDir(QString::fromStdString(dir)).absolutePath().toStdString() + "/";
  if (!write_csv(base + "motion.csv", rows))
    return fail(error, "cannot write " + base + "motion.csv");
  if (!write_summary(base + "summary.json", rows, totals, meter))
    return fail(error, "cannot write " + base + "summary.json");
  DrawingApplication application;
  if (!application.usable()) return fail(error, "the motion plot needs a QApplication");
  return draw_motion_plot(rows, meter.left(), base + "motion.png", base + "motion.svg", error);
}
