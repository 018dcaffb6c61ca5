/*
 * Turns motion rows into the text of a CSV file and back. The writer first goes through the rows
 * to learn which optional columns are needed, then gives the header and each line that same
 * choice, so that their field counts agree. The reader finds fields by column name and stops at
 * the first bad row. Both directions share the names of the optional columns, which keeps them in
 * step.
 */
#include "report/motion_csv.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "report/csv_table.h"
#include "report/whole_file.h"

namespace {

// The order counts: four measured values, then four planned ones, each in the order dx, dy, angle,
// scale. read_path() fills the corrections by position, and put_correction() writes them in this
// order.
const char* const kPathColumns[] = {"measured_x_px",     "measured_y_px", "measured_angle_deg",
                                    "measured_scale",    "planned_x_px",  "planned_y_px",
                                    "planned_angle_deg", "planned_scale"};

const char* const kWobbleColumn = "readout_wobble_px";

// Reads the path columns of the current row into `path` (none when they
// are all empty); false when they are there only in part or are not numbers.
bool read_path(const CsvTable& table, std::optional<PathPoint>& path) {
  path.reset();
  int empty = 0;
  for (const char* name : kPathColumns) empty += table.text(name).empty();
  if (empty == 8) return true;
  double v[8];
  for (size_t k = 0; k < 8; ++k)
    if (!table.number(kPathColumns[k], v[k])) return false;
  path = PathPoint{{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]}};
  return true;
}

}  // namespace

CsvColumns columns_of(const MotionRow& row) {
  return {row.path.has_value(), row.wobble_px.has_value()};
}

std::string motion_csv_header(CsvColumns columns) {
  std::string header =
      "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event";
  if (columns.paths)
    for (const char* name : kPathColumns) header += std::string(",") + name;
  if (columns.wobble) header += std::string(",") + kWobbleColumn;
  return header + "\n";
}

std::string motion_csv_line(const MotionRow& r, CsvColumns columns) {
  const bool paths = columns.paths;
  std::ostringstream out;
  out.imbue(std::locale::classic());  // a decimal point whatever the user's locale
  out << std::fixed;
  // Fixed decimals; a value that rounds to zero is written without a sign.
  auto put = [&](double v, int decimals) -> std::ostream& {
    const double unit = std::pow(10.0, decimals);
    // Adding 0.0 turns a negative zero into a plain one: -0.00001 with 4 decimals rounds to -0.0
    // and would otherwise be written as -0.0000.
    return out << std::setprecision(decimals) << std::round(v * unit) / unit + 0.0;
  };
  auto put_correction = [&](const Correction& c) {
    put(c.dx, 4) << ',';
    put(c.dy, 4) << ',';
    put(c.angle_deg, 5) << ',';
    put(c.scale, 6);
  };
  out << r.index << ',';
  put(r.time_s, 6) << ',';
  put_correction(r.correction);
  // The event words hold no comma or quote: they need no quoting.
  out << ',' << r.features_tracked << ',' << r.features_used << ',' << to_string(r.event);
  if (paths && r.path) {
    out << ',';
    put_correction(r.path->measured);
    out << ',';
    put_correction(r.path->planned);
  } else if (paths) {
    // Eight commas make eight empty fields: the first one closes the event field.
    out << ",,,,,,,,";
  }
  if (columns.wobble) {
    // The comma is written even without a value, so that the row keeps as many fields as the
    // header.
    out << ',';
    if (r.wobble_px) put(*r.wobble_px, 4);
  }
  out << '\n';
  return out.str();
}

bool write_motion_csv(const std::string& path, const std::vector<MotionRow>& rows) {
  // One row with a value is enough to add the column for all of them, so every row is looked at
  // before the header is made.
  CsvColumns columns;
  for (const MotionRow& r : rows) {
    columns.paths = columns.paths || r.path.has_value();
    columns.wobble = columns.wobble || r.wobble_px.has_value();
  }
  std::string text = motion_csv_header(columns);
  for (const MotionRow& r : rows) text += motion_csv_line(r, columns);
  return write_whole_file(path, text);
}

bool read_motion_csv(const std::string& path, std::vector<MotionRow>& rows, std::string* error) {
  const std::vector<std::string> numbers = {
      "index", "time_s",           "dx_px",        "dy_px", "angle_deg",
      "scale", "features_tracked", "features_used"};
  std::vector<std::string> columns = numbers;
  columns.push_back("event");
  CsvTable table;
  if (!table.open(path, columns, error)) return false;
  // Files of runs without a path have none of its columns.
  const bool paths = std::all_of(std::begin(kPathColumns), std::end(kPathColumns),
                                 [&](const char* name) { return table.has(name); });
  const bool wobble = table.has(kWobbleColumn);
  // Cleared only once the header is accepted; when a later row is bad, the rows read before it
  // stay in `rows`.
  rows.clear();
  while (table.next()) {
    double v[8];
    // v follows the order of `numbers`, which the indices below rely on.
    for (size_t k = 0; k < numbers.size(); ++k)
      if (!table.number(numbers[k], v[k])) return table.bad_row(error);
    const std::optional<FrameEvent> event = parse_frame_event(table.text("event"));
    if (!event) return table.bad_row(error);
    MotionRow row;
    row.index = static_cast<int>(v[0]);
    row.time_s = v[1];
    row.correction = {v[2], v[3], v[4], v[5]};
    row.features_tracked = static_cast<int>(v[6]);
    row.features_used = static_cast<int>(v[7]);
    row.event = *event;
    // `paths` needs all eight columns in the header; a file with only some of them is read as one
    // without paths.
    if (paths && !read_path(table, row.path)) return table.bad_row(error);
    if (wobble && !table.text(kWobbleColumn).empty()) {
      double w = 0;
      if (!table.number(kWobbleColumn, w)) return table.bad_row(error);
      row.wobble_px = w;
    }
    rows.push_back(row);
  }
  return true;
}
