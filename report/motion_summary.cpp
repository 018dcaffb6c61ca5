#include "report/motion_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "report/whole_file.h"

namespace {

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

// The largest first and second differences of a path's centre within a
// shot; NaN when there are none.
struct Steps {
  double step_max = NAN, accel_max = NAN;
};

template <typename Get>
Steps steps_of(const std::vector<MotionRow>& rows, Get get) {
  Steps steps;
  cv::Point2d before, move;
  int run = 0;  // points of the shot so far
  for (const MotionRow& row : rows) {
    if (!row.path || row.event == FrameEvent::kReference) run = 0;
    if (!row.path) continue;
    const Correction& c = get(*row.path);
    const cv::Point2d at(c.dx, c.dy);
    if (run >= 1) {
      const cv::Point2d next = at - before;
      steps.step_max = std::fmax(steps.step_max, cv::norm(next));
      if (run >= 2) steps.accel_max = std::fmax(steps.accel_max, cv::norm(next - move));
      move = next;
    }
    before = at;
    ++run;
  }
  return steps;
}

// Whole numbers below this are written without an exponent.
constexpr double kPlainWholeNumbers = 18446744073709551616.0;  // 2^64

}  // namespace

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";  // -0 too
  // The shortest digits that read back the same, as d.ddde±x.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
  const std::string written(static_cast<const char*>(text), end);
  const size_t e = written.find('e');
  const bool negative = written[0] == '-';
  std::string digits;
  for (size_t k = negative ? 1 : 0; k < e; ++k)
    if (written[k] != '.') digits += written[k];
  const int exponent = std::atoi(written.c_str() + e + 1);
  const int length = static_cast<int>(digits.size());

  std::string number = negative ? "-" : "";
  const bool plain_whole = std::fabs(v) < kPlainWholeNumbers;  // a fraction is below it too
  if (exponent < -4 || (!plain_whole && exponent >= length + 5)) {
    number += digits[0];
    if (length > 1) number += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    number += exponent < 0 ? "e-" : "e+";
    number += (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  } else if (exponent < 0) {
    number += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (exponent + 1 < length) {
    number += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  } else {
    number += digits + std::string(exponent + 1 - length, '0');
  }
  return number;
}

std::string motion_summary_json(const std::vector<MotionRow>& rows, const RunTotals& totals,
                                const OutputMeter& meter) {
  const Spread correction =
      spread_of(rows, [](const MotionRow& r) -> const Correction& { return r.correction; });
  const Spread left =
      spread_of(meter.left(), [](const LeftShake& l) -> const Correction& { return l.left; });
  std::vector<std::pair<std::string, std::string>> fields = {
      {"black_border_share", json_number(meter.black_border_share())},
      {"correction_max_px", json_number(correction.max)},
      {"correction_rms_px", json_number(correction.rms)},
      {"fidelity_input_db", json_number(meter.input_fidelity_db())},
      {"fidelity_output_db", json_number(meter.output_fidelity_db())},
      {"frames_read", std::to_string(totals.frames_read)},
      {"frames_written", std::to_string(totals.frames_written)},
      {"left_max_px", json_number(left.max)},
      {"left_rms_px", json_number(left.rms)},
      {"recoveries", std::to_string(totals.recoveries)},
  };
  if (std::any_of(rows.begin(), rows.end(),
                  [](const MotionRow& r) { return r.path.has_value(); })) {
    const Steps measured = steps_of(rows, [](const PathPoint& p) { return p.measured; });
    const Steps planned = steps_of(rows, [](const PathPoint& p) { return p.planned; });
    fields.push_back({"crop_ratio", json_number(totals.crop_ratio.value_or(NAN))});
    fields.push_back({"measured_step_max_px", json_number(measured.step_max)});
    fields.push_back({"planned_accel_max_px", json_number(planned.accel_max)});
    fields.push_back({"planned_step_max_px", json_number(planned.step_max)});
  }
  if (totals.readout) {
    fields.push_back({"rolling_shutter_estimated", totals.readout_estimated ? "true" : "false"});
    fields.push_back({"rolling_shutter_readout", json_number(*totals.readout)});
    if (totals.readout_estimated)
      fields.push_back(
          {"rolling_shutter_spread", json_number(totals.readout_spread.value_or(NAN))});
  }
  // In the order of their names, four spaces in.
  std::sort(fields.begin(), fields.end());
  std::string json = "{\n";
  for (const auto& [name, value] : fields) {
    if (json.size() > 2) json += ",\n";
    json += "    \"" + name + "\": " + value;
  }
  return json + "\n}\n";
}

bool write_motion_summary(const std::string& path, const std::vector<MotionRow>& rows,
                          const RunTotals& totals, const OutputMeter& meter) {
  return write_whole_file(path, motion_summary_json(rows, totals, meter));
}
