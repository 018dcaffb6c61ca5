#include "tools/view_error.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <map>
#include <sstream>

namespace {

// Fields of one CSV line; a quoted field may hold commas and doubled quotes.
std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

// A CSV file read by its header's names, so added columns do no harm.
class CsvTable {
 public:
  bool open(const std::string& path, const std::vector<std::string>& needed, std::string* error) {
    in_.open(path);
    std::string header;
    if (!in_ || !std::getline(in_, header)) return fail(error, "cannot read " + path);
    const std::vector<std::string> names = split_csv(header);
    for (size_t k = 0; k < names.size(); ++k) columns_[names[k]] = k;
    for (const std::string& name : needed)
      if (!columns_.count(name)) return fail(error, path + " has no column " + name);
    path_ = path;
    return true;
  }
  // False at the end of the file.
  bool next() {
    std::string line;
    while (std::getline(in_, line)) {
      ++line_number_;
      if (line.empty() || line == "\r") continue;
      fields_ = split_csv(line);
      return true;
    }
    return false;
  }
  bool number(const std::string& name, double& value) const {
    const size_t k = columns_.at(name);
    if (k >= fields_.size()) return false;
    std::istringstream field(fields_[k]);
    field.imbue(std::locale::classic());
    return static_cast<bool>(field >> value) && (field >> std::ws).eof();
  }
  std::string text(const std::string& name) const {
    const size_t k = columns_.at(name);
    return k < fields_.size() ? fields_[k] : std::string();
  }
  bool bad_row(std::string* error) const {
    return fail(error, path_ + ": bad row " + std::to_string(line_number_ + 1));
  }

 private:
  static bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }
  std::ifstream in_;
  std::map<std::string, size_t> columns_;
  std::vector<std::string> fields_;
  std::string path_;
  int line_number_ = 0;
};

cv::Matx33d widen(const cv::Matx23d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

cv::Matx23d narrow(const cv::Matx33d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
}

bool is_written(const RunFrame& row) {
  // A frame the run ended on has a row without an event.
  return !row.event.empty() && row.event != "dropped" && row.event != "skipped";
}

}  // namespace

bool read_truth_csv(const std::string& path, std::vector<TruthFrame>& frames, std::string* error) {
  const std::vector<std::string> names = {"frame", "m00",   "m01",   "m02",   "m10",   "m11",
                                          "m12",   "scene", "black", "width", "height"};
  CsvTable table;
  if (!table.open(path, names, error)) return false;
  frames.clear();
  while (table.next()) {
    double v[11];
    for (int k = 0; k < 11; ++k)
      if (!table.number(names[k], v[k])) return table.bad_row(error);
    TruthFrame f;
    f.frame = static_cast<int>(v[0]);
    f.scene_to_frame = cv::Matx23d(v[1], v[2], v[3], v[4], v[5], v[6]);
    f.scene = static_cast<int>(v[7]);
    f.black = v[8] != 0;
    f.size = cv::Size(static_cast<int>(v[9]), static_cast<int>(v[10]));
    if (f.frame != static_cast<int>(frames.size()) || f.size.area() <= 0)
      return table.bad_row(error);
    frames.push_back(f);
  }
  return true;
}

bool read_motion_csv(const std::string& path, std::vector<RunFrame>& frames, std::string* error) {
  const std::vector<std::string> names = {"index", "dx_px", "dy_px", "angle_deg", "scale"};
  CsvTable table;
  if (!table.open(path, {"index", "dx_px", "dy_px", "angle_deg", "scale", "event"}, error))
    return false;
  frames.clear();
  while (table.next()) {
    double v[5];
    for (int k = 0; k < 5; ++k)
      if (!table.number(names[k], v[k])) return table.bad_row(error);
    RunFrame f;
    f.index = static_cast<int>(v[0]);
    f.dx = v[1];
    f.dy = v[2];
    f.angle_deg = v[3];
    f.scale = v[4];
    f.event = table.text("event");
    frames.push_back(f);
  }
  return true;
}

cv::Matx23d correction_matrix(const RunFrame& row, cv::Size frame_size) {
  // The inverse of decompose_correction: the turn and scale about the top-left
  // corner, then the shift that moves the centre by (dx, dy).
  const double t = row.angle_deg * CV_PI / 180.0;
  const double a = row.scale * std::cos(t), b = row.scale * std::sin(t);
  const double cx = frame_size.width / 2.0, cy = frame_size.height / 2.0;
  return {a, -b, cx + row.dx - (a * cx - b * cy), b, a, cy + row.dy - (b * cx + a * cy)};
}

double rms_view_distance(const cv::Matx23d& view, const cv::Matx23d& reference, cv::Size size) {
  // Grid point q shows, in the reference view, the scene point reference⁻¹ q;
  // the other view puts that point at view · reference⁻¹ · q.
  const cv::Matx33d moved = widen(view) * widen(reference).inv();
  const int columns = 16, rows = 12;
  double sum = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const cv::Vec3d q((c + 0.5) * size.width / columns, (r + 0.5) * size.height / rows, 1);
      const cv::Vec3d p = moved * q;
      sum += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]);
    }
  return std::sqrt(sum / (columns * rows));
}

ViewReport measure_view(const std::vector<TruthFrame>& truth, const std::vector<RunFrame>& run) {
  ViewReport report;
  const int n = static_cast<int>(truth.size());
  // The written row of each frame (the last, should a frame have two).
  std::vector<const RunFrame*> row_of(n, nullptr);
  for (const RunFrame& row : run) {
    if (!is_written(row)) continue;
    ++report.written;
    if (row.index >= 0 && row.index < n) row_of[row.index] = &row;
  }

  // The stretches between cuts and their references.
  for (int i = 0; i < n; ++i) {
    if (i > 0 && truth[i].scene == truth[i - 1].scene) continue;
    StretchReference stretch;
    stretch.scene = truth[i].scene;
    stretch.first_frame = i;
    int first_shown = -1;
    for (int k = i; k < n && truth[k].scene == stretch.scene; ++k) {
      if (first_shown < 0 && !truth[k].black) first_shown = k;
      if (row_of[k] && row_of[k]->event == "reference") {
        stretch.reference = k;
        stretch.taken_by_run = true;
        stretch.black = truth[k].black;
        break;
      }
    }
    if (stretch.reference < 0) stretch.reference = first_shown;
    report.references.push_back(stretch);
  }

  double sum = 0;
  size_t stretch = 0;
  for (int i = 0; i < n; ++i) {
    while (stretch + 1 < report.references.size() &&
           report.references[stretch + 1].first_frame <= i)
      ++stretch;
    const StretchReference& ref = report.references[stretch];
    FrameError e;
    e.frame = i;
    if (row_of[i]) e.event = row_of[i]->event;
    if (truth[i].black) {
      e.state = FrameState::kBlack;
      ++report.black;
      if (!row_of[i]) ++report.missing;
    } else if (!row_of[i]) {
      e.state = FrameState::kMissing;
      ++report.missing;
    } else if (ref.reference < 0 || i < ref.reference) {
      e.state = FrameState::kBeforeReference;
      ++report.before_reference;
    } else {
      const cv::Size size = truth[i].size;
      const cv::Matx23d view =
          narrow(widen(correction_matrix(*row_of[i], size)) * widen(truth[i].scene_to_frame));
      e.state = FrameState::kMeasured;
      e.error_px = rms_view_distance(view, truth[ref.reference].scene_to_frame, size);
      ++report.measured;
      sum += e.error_px;
      if (e.error_px > 1) ++report.above_1px;
      if (e.error_px > 2) ++report.above_2px;
      if (report.worst_frame < 0 || e.error_px > report.worst_px) {
        report.worst_px = e.error_px;
        report.worst_frame = i;
      }
    }
    report.frames.push_back(e);
  }
  if (report.measured > 0) report.mean_px = sum / report.measured;
  return report;
}

bool measure_view_files(const std::string& truth_csv, const std::string& report, ViewReport& result,
                        std::string* error) {
  std::string motion_csv = report;
  if (std::filesystem::is_directory(report))
    motion_csv = (std::filesystem::path(report) / "motion.csv").string();
  std::vector<TruthFrame> truth;
  std::vector<RunFrame> run;
  if (!read_truth_csv(truth_csv, truth, error) || !read_motion_csv(motion_csv, run, error))
    return false;
  result = measure_view(truth, run);
  return true;
}

void print_view_report(const ViewReport& report, bool per_frame, std::ostream& out) {
  out << std::fixed << std::setprecision(4);
  if (per_frame)
    for (const FrameError& e : report.frames) {
      out << "frame " << e.frame << ": ";
      switch (e.state) {
        case FrameState::kMeasured: out << e.error_px << " px"; break;
        case FrameState::kBeforeReference: out << "before the reference"; break;
        case FrameState::kBlack: out << (e.event.empty() ? "black, missing" : "black"); break;
        case FrameState::kMissing: out << "missing"; break;
      }
      if (!e.event.empty()) out << " (" << e.event << ")";
      out << '\n';
    }
  for (const StretchReference& r : report.references) {
    out << "scene " << r.scene << " from frame " << r.first_frame << ": ";
    if (r.reference < 0)
      out << "no frame to hold\n";
    else if (r.taken_by_run) {
      out << "reference frame " << r.reference << " (taken by the run";
      const int after = r.reference - r.first_frame;
      if (r.first_frame > 0)
        out << ", " << after << (after == 1 ? " frame" : " frames") << " after the cut";
      out << (r.black ? "; a black frame" : "") << ")\n";
    } else
      out << "the run took no reference: measured against frame " << r.reference << '\n';
  }
  out << "measured " << report.measured << " of " << report.frames.size() << " frames: mean "
      << report.mean_px << " px, worst " << report.worst_px << " px";
  if (report.worst_frame >= 0) out << " at frame " << report.worst_frame;
  out << '\n'
      << "above 1 px: " << report.above_1px << ", above 2 px: " << report.above_2px
      << ", missing: " << report.missing << ", before the reference: " << report.before_reference
      << ", black: " << report.black << '\n';
}
