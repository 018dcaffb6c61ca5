// motion.csv read back as the tools read it: every event by its word, the
// numbers to their decimals, columns found by name, the paths of a run
// along a planned path, and the rows it refuses.
#include "report/motion_csv.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

// Serves both as the expected first line of a run without paths and as the start of the malformed
// files below. It ends in a newline, so a line from std::getline needs "\n" added before
// comparing.
const char* const kHeader =
    "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event\n";

// The nine columns of kHeader, then four measured and four planned ones: 17 fields a row.
const std::string kPathHeader =
    "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event,"
    "measured_x_px,measured_y_px,measured_angle_deg,measured_scale,planned_x_px,planned_y_px,"
    "planned_angle_deg,planned_scale\n";

// Binary mode keeps "\r\n" and "\n" as given on any platform. The temporary stream closes at the
// end of the statement, so the text is on disk before a reader opens it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(MotionCsv, ReadsBackWhatItWrote) {
  TempDir dir;
  std::vector<MotionRow> rows;
  for (FrameEvent event : kFrameEvents) {
    MotionRow r;
    r.index = static_cast<int>(rows.size());
    r.time_s = r.index / 29.97;
    // Each value has more decimals than the file keeps, so the checks below show the rounding: dx
    // to four places is -12.3457, dy 0.00004 becomes 0, the angle to five is -0.12346 and the
    // scale to six is 1.
    r.correction = {-12.345678, 0.00004, -0.123456789, 1.0000004};
    r.features_tracked = 200 + r.index;
    r.features_used = 150 - r.index;
    r.event = event;
    rows.push_back(r);
  }
  ASSERT_TRUE(write_motion_csv(dir / "motion.csv", rows));
  std::vector<MotionRow> read;
  std::string error;
  ASSERT_TRUE(read_motion_csv(dir / "motion.csv", read, &error)) << error;
  ASSERT_EQ(read.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(to_string(rows[i].event));
    EXPECT_EQ(read[i].index, rows[i].index);
    EXPECT_EQ(read[i].event, rows[i].event);
    // Six decimals are written, so rounding moves a time by at most half of 1e-6: 1/29.97 =
    // 0.0333667000 is stored as 0.033367, about 3e-7 off.
    EXPECT_NEAR(read[i].time_s, rows[i].time_s, 5e-7);
    EXPECT_DOUBLE_EQ(read[i].correction.dx, -12.3457);
    EXPECT_DOUBLE_EQ(read[i].correction.dy, 0);
    EXPECT_DOUBLE_EQ(read[i].correction.angle_deg, -0.12346);
    EXPECT_DOUBLE_EQ(read[i].correction.scale, 1);
    EXPECT_EQ(read[i].features_tracked, rows[i].features_tracked);
    EXPECT_EQ(read[i].features_used, rows[i].features_used);
  }
}

// Columns in another order, one more, a quoted field and a blank line do no
// harm.
TEST(MotionCsv, FindsColumnsByTheirNames) {
  TempDir dir;
  // The note holds a comma and doubled quotes, so splitting at every comma would shift the fields
  // after it. The row ends in "\r\n", which must not spoil its last field, the 9 of
  // features_tracked.
  write_text(dir / "motion.csv",
             "event,note,scale,angle_deg,dy_px,dx_px,time_s,index,features_used,features_tracked\n"
             "warped,\"a, quoted \"\"note\"\"\",1.5,2,3,4,0.5,7,8,9\r\n"
             "\n");
  std::vector<MotionRow> rows;
  std::string error;
  ASSERT_TRUE(read_motion_csv(dir / "motion.csv", rows, &error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].index, 7);
  EXPECT_EQ(rows[0].event, FrameEvent::kWarped);
  EXPECT_DOUBLE_EQ(rows[0].correction.dx, 4);
  EXPECT_DOUBLE_EQ(rows[0].correction.scale, 1.5);
  EXPECT_EQ(rows[0].features_tracked, 9);
}

// A run along a planned path appends its two paths after the columns every
// run writes, so a reader of those keeps working; a row without a path
// leaves the fields empty. Rows without any path write the header as it
// was.
TEST(MotionCsv, AppendsThePathsAndReadsThemBack) {
  TempDir dir;
  std::vector<MotionRow> rows(3);
  for (int i = 0; i < 3; ++i) rows[i].index = i;
  // Measured comes first, planned second. Row 1 is left without a path between two rows that have
  // one.
  rows[0].path = PathPoint{{1.23456, -2, 0.5, 1}, {1, -1.99994, 0.333333, 0.9999994}};
  rows[2].path = PathPoint{{-40, 7.5, -1.25, 1.2}, {-39, 7, -1, 1.19}};
  ASSERT_TRUE(write_motion_csv(dir / "path.csv", rows));
  std::ifstream in(dir / "path.csv");
  std::string header, line0, line1;
  std::getline(in, header);
  std::getline(in, line0);
  std::getline(in, line1);
  EXPECT_EQ(header + "\n", kPathHeader);
  // The empty field before 1.2346 is the event, which these rows leave at its default.
  EXPECT_EQ(line0,
            "0,0.000000,0.0000,0.0000,0.00000,1.000000,0,0,,1.2346,-2.0000,0.50000,1.000000,"
            "1.0000,-1.9999,0.33333,0.999999");
  // Nine empty fields end the row: the event and the eight of the path.
  EXPECT_EQ(line1, "1,0.000000,0.0000,0.0000,0.00000,1.000000,0,0,,,,,,,,,");

  std::vector<MotionRow> read;
  std::string error;
  ASSERT_TRUE(read_motion_csv(dir / "path.csv", read, &error)) << error;
  ASSERT_EQ(read.size(), 3u);
  ASSERT_TRUE(read[0].path && read[2].path);
  // Empty path fields must come back as no path, not as a path of zeros.
  EXPECT_FALSE(read[1].path);
  EXPECT_DOUBLE_EQ(read[0].path->planned.dy, -1.9999);
  EXPECT_DOUBLE_EQ(read[2].path->measured.dx, -40);
  EXPECT_DOUBLE_EQ(read[2].path->measured.angle_deg, -1.25);
  EXPECT_DOUBLE_EQ(read[2].path->planned.scale, 1.19);

  for (MotionRow& r : rows) r.path.reset();
  ASSERT_TRUE(write_motion_csv(dir / "plain.csv", rows));
  std::ifstream plain(dir / "plain.csv");
  std::getline(plain, header);
  EXPECT_EQ(header + "\n", kHeader);
  // The vector still holds the rows of path.csv, so this also checks that reading replaces old
  // rows: if it appended, read[0] would keep its path.
  ASSERT_TRUE(read_motion_csv(dir / "plain.csv", read, &error)) << error;
  EXPECT_FALSE(read[0].path);
}

TEST(MotionCsv, RefusesWhatItCannotRead) {
  TempDir dir;
  const struct {
    const char* name;
    std::string text;  // empty: no file
    // A part of the expected message. Rows are counted with the header as row 1, so the "x" in the
    // second data row gives "bad row 3".
    const char* error;
  } cases[] = {
      {"no file", "", "cannot read"},
      {"a column missing", "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,event\n",
       "has no column features_used"},
      {"a field not a number",
       std::string(kHeader) + "0,0,0,0,0,1,5,5,warped\n1,0,x,0,0,1,5,5,warped\n", "bad row 3"},
      {"a short row", std::string(kHeader) + "0,0,0,0,0,1,5\n", "bad row 2"},
      {"a word that names no event", std::string(kHeader) + "0,0,0,0,0,1,5,5,lost\n", "bad row 2"},
      {"a path in part", kPathHeader + "0,0,0,0,0,1,5,5,warped,1,2,0,1,,,,\n", "bad row 2"},
      {"a path field not a number", kPathHeader + "0,0,0,0,0,1,5,5,warped,1,2,0,1,1,2,0,one\n",
       "bad row 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".csv");
    // Skipping the write leaves the path without a file, which is the "cannot read" case.
    if (!c.text.empty()) write_text(path, c.text);
    std::vector<MotionRow> rows;
    std::string error;
    EXPECT_FALSE(read_motion_csv(path, rows, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}
