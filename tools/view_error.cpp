/*
 * Compares where a run's output puts the scene with where its reference frame showed it. The truth
 * file gives the map of each frame and the motion rows give the corrections; measure_view joins
 * them by frame index, settles one reference per stretch, and only then rates the frames, since
 * each error needs its stretch's reference. The printing works from the finished report alone.
 */
#include "tools/view_error.h"

#include <cmath>
#include <filesystem>
#include <iomanip>

#include "report/csv_table.h"
#include "report/motion_correction.h"
#include "report/motion_csv.h"

namespace {

// The added row 0 0 1 lets affine maps be chained and inverted as plain matrices; narrow drops it
// again.
cv::Matx33d widen(const cv::Matx23d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

cv::Matx23d narrow(const cv::Matx33d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
}

bool is_written(const MotionRow& row) {
  // A frame the run ended on has a row "ended" (without an event in
  // reports written before that word).
  return row.event != FrameEvent::kNone && row.event != FrameEvent::kEnded &&
         row.event != FrameEvent::kDropped && row.event != FrameEvent::kSkipped;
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
    // The order of names fixes the meaning of v: 1 to 6 are the matrix, 7 the scene, 8 black, 9
    // and 10 the size. Change both together.
    for (int k = 0; k < 11; ++k)
      if (!table.number(names[k], v[k])) return table.bad_row(error);
    TruthFrame f;
    f.frame = static_cast<int>(v[0]);
    f.scene_to_frame = cv::Matx23d(v[1], v[2], v[3], v[4], v[5], v[6]);
    f.scene = static_cast<int>(v[7]);
    f.black = v[8] != 0;
    f.size = cv::Size(static_cast<int>(v[9]), static_cast<int>(v[10]));
    // Rows must count 0, 1, 2 without a gap, because measure_view uses the position in the vector
    // as the frame number.
    if (f.frame != static_cast<int>(frames.size()) || f.size.area() <= 0)
      return table.bad_row(error);
    frames.push_back(f);
  }
  return true;
}

double rms_view_distance(const cv::Matx23d& view, const cv::Matx23d& reference, cv::Size size) {
  // Grid point q shows, in the reference view, the scene point reference⁻¹ q;
  // the other view puts that point at view · reference⁻¹ · q.
  const cv::Matx33d moved = widen(view) * widen(reference).inv();
  const int columns = 16, rows = 12;
  double sum = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Points sit at the centres of the grid cells: for a width of 640 they run from 20 to 620 in
      // steps of 40. Equal views give 0, and a pure shift of (3, 4) gives 5 at every point.
      const cv::Vec3d q((c + 0.5) * size.width / columns, (r + 0.5) * size.height / rows, 1);
      const cv::Vec3d p = moved * q;
      sum += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]);
    }
  return std::sqrt(sum / (columns * rows));
}

ViewReport measure_view(const std::vector<TruthFrame>& truth, const std::vector<MotionRow>& run) {
  ViewReport report;
  const int n = static_cast<int>(truth.size());
  // The written row of each frame (the last, should a frame have two).
  std::vector<const MotionRow*> row_of(n, nullptr);
  for (const MotionRow& row : run) {
    if (!is_written(row)) continue;
    ++report.written;
    if (row.index >= 0 && row.index < n) row_of[row.index] = &row;
  }

  // The stretches between cuts and their references.
  for (int i = 0; i < n; ++i) {
    // A stretch opens at frame 0 and wherever the scene number changes; other frames belong to the
    // stretch already open.
    if (i > 0 && truth[i].scene == truth[i - 1].scene) continue;
    StretchReference stretch;
    stretch.scene = truth[i].scene;
    stretch.first_frame = i;
    int first_shown = -1;
    // The first reference row ends the search, even on a black frame. The first frame that is not
    // black is noted on the way as the fallback.
    for (int k = i; k < n && truth[k].scene == stretch.scene; ++k) {
      if (first_shown < 0 && !truth[k].black) first_shown = k;
      if (row_of[k] && row_of[k]->event == FrameEvent::kReference) {
        stretch.reference = k;
        stretch.taken_by_run = true;
        stretch.black = truth[k].black;
        break;
      }
    }
    // Stays -1 when the run took no reference and the whole stretch is black.
    if (stretch.reference < 0) stretch.reference = first_shown;
    report.references.push_back(stretch);
  }

  double sum = 0;
  size_t stretch = 0;
  for (int i = 0; i < n; ++i) {
    // Frames come in ascending order, so the stretch only moves forward. Frame 0 has opened the
    // first one, so the list is not empty here.
    while (stretch + 1 < report.references.size() &&
           report.references[stretch + 1].first_frame <= i)
      ++stretch;
    const StretchReference& ref = report.references[stretch];
    FrameError e;
    e.frame = i;
    if (row_of[i]) e.event = row_of[i]->event;
    // Tested before the missing case, so a black frame without a written row adds to both black
    // and missing, and the counters can sum to more than the number of frames.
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
      // Read from right to left: the scene point goes into the frame as shot, then through the
      // run's correction to its place in the output.
      const cv::Matx23d view = narrow(widen(correction_matrix(row_of[i]->correction, size)) *
                                      widen(truth[i].scene_to_frame));
      e.state = FrameState::kMeasured;
      e.error_px = rms_view_distance(view, truth[ref.reference].scene_to_frame, size);
      ++report.measured;
      sum += e.error_px;
      // The counts overlap: an error of 2.5 adds to both.
      if (e.error_px > 1) ++report.above_1px;
      if (e.error_px > 2) ++report.above_2px;
      // The first measured frame is taken even with an error of 0, so worst_frame is -1 only when
      // nothing was measured.
      if (report.worst_frame < 0 || e.error_px > report.worst_px) {
        report.worst_px = e.error_px;
        report.worst_frame = i;
      }
    }
    report.frames.push_back(e);
  }
  // With nothing measured the mean keeps its 0 and no division takes place.
  if (report.measured > 0) report.mean_px = sum / report.measured;
  return report;
}

bool measure_view_files(const std::string& truth_csv, const std::string& report, ViewReport& result,
                        std::string* error) {
  std::string motion_csv = report;
  if (std::filesystem::is_directory(report))
    motion_csv = (std::filesystem::path(report) / "motion.csv").string();
  std::vector<TruthFrame> truth;
  std::vector<MotionRow> run;
  // The motion file is not read if the truth fails, and result is left untouched unless both
  // succeed.
  if (!read_truth_csv(truth_csv, truth, error) || !read_motion_csv(motion_csv, run, error))
    return false;
  result = measure_view(truth, run);
  return true;
}

void print_view_report(const ViewReport& report, bool per_frame, std::ostream& out) {
  // These settings remain on the caller's stream afterwards.
  out << std::fixed << std::setprecision(4);
  if (per_frame)
    for (const FrameError& e : report.frames) {
      out << "frame " << e.frame << ": ";
      switch (e.state) {
        case FrameState::kMeasured: out << e.error_px << " px"; break;
        case FrameState::kBeforeReference: out << "before the reference"; break;
        case FrameState::kBlack:
          // A written row has an event, so kNone here means the black frame had no such row.
          out << (e.event == FrameEvent::kNone ? "black, missing" : "black");
          break;
        case FrameState::kMissing: out << "missing"; break;
      }
      if (e.event != FrameEvent::kNone) out << " (" << to_string(e.event) << ")";
      out << '\n';
    }
  for (const StretchReference& r : report.references) {
    out << "scene " << r.scene << " from frame " << r.first_frame << ": ";
    if (r.reference < 0)
      out << "no frame to hold\n";
    else if (r.taken_by_run) {
      out << "reference frame " << r.reference << " (taken by the run";
      // With a cut at frame 30 and the reference at 31 this prints "1 frame after the cut". The
      // stretch from frame 0 follows no cut and omits the phrase.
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
