// How well a run held the view: from the truth of a generated clip
// (write_truth_csv) and the motion report of a run on it (tavrin-cli
// stabilize --report DIR writes DIR/motion.csv), the RMS distance, for each
// written frame, between where the output shows a scene point and where the
// reference frame shows it, over a 16 x 12 grid of points spread evenly
// over the frame.
//
// The reference. The clip is cut into stretches by its cut (scene 0 before
// it, scene 1 from it on). In each stretch the reference is the first frame
// whose motion row says "reference" (the run took its reference there);
// a stretch without such a row is measured against its own first frame that
// is not black (the view a run that starts a new reference at once would
// hold), and its reference is marked as not taken by the run. A "reference"
// row later in a stretch does not move its reference: a run that takes a
// new reference without a cut has moved the view, and that counts.
//
// The frames. Written: every row but "dropped", "skipped" and "ended" (the
// frame the run ended on; a row without an event in older reports). Missing: a
// frame of the clip without a written row. A black frame shows no scene: it
// is not measured (nor missing, when written). Frames of a stretch before its
// reference hold no view yet (the run writes them as read): they are counted
// apart and not measured.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "protocol/frame_event.h"
#include "report/motion_row.h"

struct TruthFrame {
  int frame = 0;
  cv::Matx23d scene_to_frame;
  int scene = 0;
  bool black = false;
  cv::Size size;
};

// False with *error set when the file cannot be read or a row is bad. The
// run's rows are read with read_motion_csv (report/motion_csv.h).
bool read_truth_csv(const std::string& path, std::vector<TruthFrame>& frames, std::string* error);

// RMS over the grid of the distance between where the two maps (scene to
// output) put the scene points that `reference` shows at the grid points.
double rms_view_distance(const cv::Matx23d& view, const cv::Matx23d& reference, cv::Size size);

enum class FrameState { kMeasured, kBeforeReference, kBlack, kMissing };

struct FrameError {
  int frame = 0;
  FrameState state = FrameState::kMissing;
  double error_px = 0;                   // for a measured frame
  FrameEvent event = FrameEvent::kNone;  // of its row; kNone when missing
};

struct StretchReference {
  int scene = 0, first_frame = 0;  // the stretch starts there
  int reference = -1;              // -1: the stretch has no frame to measure against
  bool taken_by_run = false;       // a "reference" row, not the stretch's first frame
  bool black = false;              // the run took a black frame as its reference
};

struct ViewReport {
  std::vector<FrameError> frames;  // one per frame of the clip
  std::vector<StretchReference> references;
  int written = 0;  // rows of written frames, whatever their index
  int measured = 0, before_reference = 0, black = 0, missing = 0;
  int above_1px = 0, above_2px = 0;
  double mean_px = 0, worst_px = 0;
  int worst_frame = -1;
};

ViewReport measure_view(const std::vector<TruthFrame>& truth, const std::vector<MotionRow>& run);
// The same from the two files; report is a --report directory or its
// motion.csv. False with *error set when one cannot be read.
bool measure_view_files(const std::string& truth_csv, const std::string& report, ViewReport& result,
                        std::string* error);

// One line per frame (when asked), then the references and the summary.
void print_view_report(const ViewReport& report, bool per_frame, std::ostream& out);
