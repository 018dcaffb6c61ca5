#include "report/motion_csv.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "report/csv_table.h"
#include "report/whole_file.h"

bool write_motion_csv(const std::string& path, const std::vector<MotionRow>& rows) {
  std::ostringstream out;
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
    // The event words hold no comma or quote: they need no quoting.
    put(c.scale, 6) << ',' << r.features_tracked << ',' << r.features_used << ','
                    << to_string(r.event) << '\n';
  }
  return write_whole_file(path, out.str());
}

bool read_motion_csv(const std::string& path, std::vector<MotionRow>& rows, std::string* error) {
  const std::vector<std::string> numbers = {
      "index", "time_s",           "dx_px",        "dy_px", "angle_deg",
      "scale", "features_tracked", "features_used"};
  std::vector<std::string> columns = numbers;
  columns.push_back("event");
  CsvTable table;
  if (!table.open(path, columns, error)) return false;
  rows.clear();
  while (table.next()) {
    double v[8];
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
    rows.push_back(row);
  }
  return true;
}
