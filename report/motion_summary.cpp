/*
 * Turns the figures gathered over a run into one flat JSON object held in a string; nothing goes
 * to disk here. motion_summary_json collects name and value pairs already in text form, adds the
 * groups that apply to this run, then sorts and joins them. Floating-point values pass through
 * json_number, so an unknown figure can travel as NaN up to that point and come out as null.
 */
#include "report/motion_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Whole numbers below this are written without an exponent.
constexpr double kPlainWholeNumbers = 18446744073709551616.0;  // 2^64

}  // namespace

// std::to_chars supplies the digits and the power of ten; the rest only places the point or the
// exponent. 1234.5 arrives as 1.2345e+03, is split into digits 12345 and exponent 3, and leaves as
// 1234.5.
std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";  // -0 too
  // The shortest digits that read back the same, as d.ddde±x.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
  // to_chars writes no terminating zero, so the end pointer bounds the text; the string adds the
  // terminator that atoi needs below.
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
  // exponent + 1 - length is the number of zeros a whole number would be padded with, so the
  // second test means more than five. 2e19 would need 19 and becomes 2e+19; 2^64 has 17 digits,
  // needs three, and stays 18446744073709552000.
  if (exponent < -4 || (!plain_whole && exponent >= length + 5)) {
    number += digits[0];
    if (length > 1) number += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    number += exponent < 0 ? "e-" : "e+";
    number += (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  } else if (exponent < 0) {
    // 1.5e-04 has exponent -4, so three zeros follow the point: 0.00015.
    number += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (exponent + 1 < length) {
    number += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  } else {
    number += digits + std::string(exponent + 1 - length, '0');
  }
  return number;
}

std::string motion_summary_json(const MotionFigures& figures, const RunTotals& totals,
                                const OutputMeter& meter) {
  const Spread& correction = figures.correction();
  const Spread& left = figures.left();
  std::vector<std::pair<std::string, std::string>> fields = {
      {"black_border_share", json_number(meter.black_border_share())},
      {"correction_max_px", json_number(correction.max())},
      {"correction_rms_px", json_number(correction.rms())},
      {"fidelity_input_db", json_number(meter.input_fidelity_db())},
      {"fidelity_output_db", json_number(meter.output_fidelity_db())},
      {"frames_read", std::to_string(totals.frames_read)},
      {"frames_written", std::to_string(totals.frames_written)},
      {"left_max_px", json_number(left.max())},
      {"left_rms_px", json_number(left.rms())},
      {"recoveries", std::to_string(totals.recoveries)},
  };
  if (figures.has_path()) {
    // A ratio that was not set becomes NaN here and so null in the file.
    fields.push_back({"crop_ratio", json_number(totals.crop_ratio.value_or(NAN))});
    fields.push_back({"measured_step_max_px", json_number(figures.measured().step_max())});
    fields.push_back({"planned_accel_max_px", json_number(figures.planned().accel_max())});
    fields.push_back({"planned_step_max_px", json_number(figures.planned().step_max())});
  }
  if (figures.wobble().any()) {
    fields.push_back({"readout_wobble_max_px", json_number(figures.wobble().max())});
    fields.push_back({"readout_wobble_mean_px", json_number(figures.wobble().mean())});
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
    // The opening brace and line break are two characters, so the first field gets no comma before
    // it.
    if (json.size() > 2) json += ",\n";
    json += "    \"" + name + "\": " + value;
  }
  return json + "\n}\n";
}
