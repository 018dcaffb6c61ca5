// The MP4/MKV/MOV writer on FFmpeg: given a source made by the ffmpeg
// program (a shaken scene with a sine sound track, at 23.976, 29.97 and
// 59.94 fps and at a variable rate, in MP4, MOV, MKV and MPEG-TS, starting
// at 0 or later), the output holds every frame at the source's time stamp
// to the tick, the source's audio and subtitle packets byte for byte at
// their own times, its global tags, and no rotation; without a source it
// keeps the caller's times; the codecs keep the picture (H.264 at crf 18
// above 36 dB on a camera's 4:2:0 frames, FFV1 exactly); a file that cannot
// be made is reported, and so is a full disk.
#include "io/container_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "tests/support/file_size_limit.h"
#include "tests/support/program.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

// One ffprobe value per line of its csv output (the first field).
std::vector<std::string> probe_lines(const fs::path& file, const std::string& options) {
  std::istringstream in(
      shell_output("ffprobe -v error " + options + " -of csv=p=0 " + shell_quoted(file)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line.substr(0, line.find(',')));
  return lines;
}

std::vector<double> to_numbers(const std::vector<std::string>& lines) {
  std::vector<double> numbers;
  for (const std::string& line : lines) numbers.push_back(std::stod(line));
  return numbers;
}

// The presentation times, in seconds, of the decoded frames of a stream.
std::vector<double> frame_times(const fs::path& file, const std::string& stream = "v:0") {
  return to_numbers(probe_lines(
      file, "-select_streams " + stream + " -show_entries frame=best_effort_timestamp_time"));
}

// The time stamps, in seconds, of a stream's packets, in file order.
std::vector<double> packet_times(const fs::path& file, const std::string& stream) {
  return to_numbers(
      probe_lines(file, "-select_streams " + stream + " -show_entries packet=pts_time"));
}

double stream_start(const fs::path& file, const std::string& stream) {
  const auto lines =
      probe_lines(file, "-select_streams " + stream + " -show_entries stream=start_time");
  return lines.empty() ? NAN : std::stod(lines[0]);
}

// One tick of a stream's time base, in seconds.
double stream_tick(const fs::path& file, const std::string& stream) {
  const auto lines =
      probe_lines(file, "-select_streams " + stream + " -show_entries stream=time_base");
  int num = 0, den = 1;
  if (lines.empty() || std::sscanf(lines[0].c_str(), "%d/%d", &num, &den) != 2) return NAN;
  return static_cast<double>(num) / den;
}

// The MD5 of the packets' bytes of the streams the map option names, after
// the bitstream filters given, if any.
std::string packet_md5(const fs::path& file, const std::string& map,
                       const std::string& filters = "") {
  return shell_output("ffmpeg -v error -i " + shell_quoted(file) + " -map " + map + " -c copy " +
                      filters + " -f md5 -");
}

std::map<std::string, std::string> global_tags(const fs::path& file) {
  std::istringstream in(
      shell_output("ffprobe -v error -show_entries format_tags -of flat " + shell_quoted(file)));
  std::map<std::string, std::string> tags;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    tags[line.substr(0, equals)] = value;
  }
  return tags;
}

// What ffprobe says of the video stream's rotation: its display matrix side
// data and rotate tag; empty when there is none.
std::string rotation_of(const fs::path& file) {
  std::string out = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream_side_data=rotation,side_data_type:stream_tags=rotate -of csv=p=0 " +
      shell_quoted(file));
  out.erase(0, out.find_first_not_of(" \n"));
  return out;
}

std::vector<cv::Mat> scene_frames(cv::Size size, int count) {
  ShakeOptions shake;
  shake.size = size;
  shake.frames = count;
  shake.movers = 2;
  const ShakenScene scene(shake);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < count; ++i) frames.push_back(scene.frame(i));
  return frames;
}

// A camera's frames: the scene through 4:2:0, as cameras and phones store
// it. The scene's own colour detail is finer than 4:2:0 holds: through any
// 4:2:0 codec, even a lossless one, it stays near 35 dB.
std::vector<cv::Mat> camera_frames(cv::Size size, int count) {
  std::vector<cv::Mat> frames =
      scene_frames({(size.width + 1) & ~1, (size.height + 1) & ~1}, count);
  for (cv::Mat& frame : frames) {
    cv::Mat yuv;
    cv::cvtColor(frame, yuv, cv::COLOR_BGR2YUV_I420);
    cv::cvtColor(yuv, frame, cv::COLOR_YUV2BGR_I420);
    frame = frame(cv::Rect({0, 0}, size)).clone();
  }
  return frames;
}

class ContainerWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("tavrin-container-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// A source as a camera or phone makes it, from a lossless shaken clip.
struct SourceCase {
  const char* label;
  const char* rate;       // the video's frame rate
  const char* source;     // its file name: the container
  const char* output;     // the writer's file name
  double start;           // the time line's offset, seconds
  bool variable_rate;     // frame steps of 32, 32 and 102 ms in turn
  bool subtitles;         // a SubRip track (Matroska only)
  bool rotated;           // a 90-degree display matrix on the video
  const char* converted;  // what the writer converts to keep it in its container
};

const SourceCase kSources[] = {
    {"23.976 fps mp4", "24000/1001", "src.mp4", "out.mp4", 0.0, false, false, false, ""},
    {"29.97 fps mov, rotated, from 5 s", "30000/1001", "src.mov", "out.mov", 5.0, false, false,
     true, ""},
    {"59.94 fps mkv with subtitles, from 10 s", "60000/1001", "src.mkv", "out.mkv", 10.0, false,
     true, false, ""},
    {"29.97 fps MPEG-TS, as camcorders write, into mp4, off the millisecond grid", "30000/1001",
     "src.ts", "out.mp4", 3.0001, false, false, false, ""},
    {"variable rate mkv with subtitles into mp4, from 2.5 s", "30", "src.mkv", "out.mp4", 2.5, true,
     true, false, "stream 2 (subtitle, subrip) converted to mov_text"},
};

TEST_F(ContainerWriterTest, KeepsTheSourcesTimesSoundSubtitlesAndTags) {
  ShakeOptions shake;
  shake.size = {320, 240};
  shake.frames = 48;
  shake.movers = 2;
  const fs::path clip = dir_ / "scene.avi";
  ASSERT_TRUE(write_clip(ShakenScene(shake), clip.string(), fourcc('F', 'F', 'V', '1'), 30.0));
  std::ofstream(dir_ / "subs.srt") << "1\n00:00:00,300 --> 00:00:00,700\nThe harbour\n\n"
                                      "2\n00:00:01,000 --> 00:00:01,400\nThe boats\n\n";

  for (const SourceCase& c : kSources) {
    SCOPED_TRACE(c.label);
    const fs::path source = dir_ / c.source, output = dir_ / c.output;
    fs::remove(source);
    fs::remove(output);
    // Encoded first, then copied into the source with its time line, tags
    // and rotation (the ffmpeg program sets a rotation only on a copy).
    const fs::path encoded = dir_ / ("encoded" + source.extension().string());
    std::ostringstream encode;
    encode << "ffmpeg -nostdin -v error -y -r " << c.rate << " -i " << shell_quoted(clip)
           << " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2.5";
    if (c.subtitles) encode << " -i " << shell_quoted(dir_ / "subs.srt");
    encode << " -map 0:v -map 1:a" << (c.subtitles ? " -map 2:s" : "");
    if (c.variable_rate) encode << " -vf \"setpts='(5*N/3-0.7*mod(N,3))/30/TB'\" -fps_mode vfr";
    encode << " -c:v libx264 -preset veryfast -crf 20 -c:a aac -c:s srt " << shell_quoted(encoded);
    ASSERT_EQ(std::system(encode.str().c_str()), 0) << encode.str();
    std::ostringstream copy;
    copy << "ffmpeg -nostdin -v error -y -i " << shell_quoted(encoded) << " -map 0 -c copy";
    if (c.rotated) copy << " -metadata:s:v:0 rotate=90";
    copy << " -metadata creation_time=2023-05-06T07:08:09.000000Z"
         << " -metadata title='Harbour walk' -metadata comment='hand-held'";
    if (source.extension() != ".mkv")
      copy << " -metadata com.apple.quicktime.make=Tavrin -movflags use_metadata_tags";
    copy << " -output_ts_offset " << c.start << " " << shell_quoted(source);
    ASSERT_EQ(std::system(copy.str().c_str()), 0) << copy.str();

    // The frames, and their times on the source's time line as ffprobe sees
    // them; the writer takes them from the first frame's.
    const std::vector<cv::Mat> frames = read_all_frames(source.string());
    const std::vector<double> times = frame_times(source);
    ASSERT_EQ(frames.size(), times.size());
    ASSERT_EQ(frames.size(), static_cast<size_t>(shake.frames));
    const double video_start = stream_start(source, "v:0");
    EXPECT_GE(video_start, c.start - 0.001);  // MPEG-TS adds its own delay
    if (c.rotated) {
      ASSERT_NE(rotation_of(source), "");               // so that its absence below counts
      EXPECT_EQ(frames[0].size(), cv::Size(240, 320));  // read upright
    }

    {
      ContainerOptions options;
      options.source = source.string();
      ContainerWriter writer(output.string(), {"", 0, 30.0, frames[0].size(), true}, options);
      ASSERT_TRUE(writer.is_opened()) << writer.error();
      EXPECT_TRUE(writer.left_out().empty());
      const std::string converted =
          writer.converted().empty() ? std::string() : writer.converted().front();
      EXPECT_EQ(converted, c.converted);
      for (size_t i = 0; i < frames.size(); ++i) writer.write_at(frames[i], times[i] - video_start);
      writer.release();
      EXPECT_FALSE(writer.failed()) << writer.error();
    }

    // Every frame, at the source's time to one tick of the output's clock.
    const std::vector<double> written = frame_times(output);
    ASSERT_EQ(written.size(), times.size());
    const double tick = stream_tick(output, "v:0") + 2e-6;  // ffprobe prints microseconds
    for (size_t i = 0; i < times.size(); ++i)
      EXPECT_NEAR(written[i], times[i], tick) << "frame " << i;

    // The sound: the same packets, at the same times, so in sync with the
    // frames whatever the start.
    // (AAC from MPEG-TS loses its ADTS headers, which MP4 does not hold.)
    const std::string adts = source.extension() == ".ts" ? "-bsf:a aac_adtstoasc" : "";
    EXPECT_EQ(packet_md5(output, "0:a"), packet_md5(source, "0:a", adts));
    const std::vector<double> sound = packet_times(source, "a:0");
    const std::vector<double> copied = packet_times(output, "a:0");
    ASSERT_EQ(copied.size(), sound.size());
    ASSERT_GT(sound.size(), 100u);
    const double sound_tick = std::max(stream_tick(output, "a:0"), stream_tick(source, "a:0"));
    for (size_t i = 0; i < sound.size(); ++i)
      ASSERT_NEAR(copied[i], sound[i], sound_tick + 2e-6) << "audio packet " << i;
    EXPECT_NEAR(stream_start(output, "a:0") - stream_start(output, "v:0"),
                stream_start(source, "a:0") - video_start, 0.001);

    if (c.subtitles && std::string(c.converted).empty()) {
      EXPECT_EQ(packet_md5(output, "0:s"), packet_md5(source, "0:s"));
      EXPECT_EQ(packet_times(output, "s:0"), packet_times(source, "s:0"));
    } else if (c.subtitles) {
      // Converted: the same texts at the same times (MP4 fills the gaps
      // between them with empty samples).
      const auto text = [](const fs::path& file) {
        return shell_output("ffmpeg -v error -i " + shell_quoted(file) + " -map 0:s -f srt -");
      };
      EXPECT_NE(text(source).find("The boats"), std::string::npos);
      EXPECT_EQ(text(output), text(source));
    }

    // The tags of the source, but not its make-up or its rotation.
    std::map<std::string, std::string> wanted = global_tags(source), got = global_tags(output);
    for (const char* own :
         {"major_brand", "minor_version", "compatible_brands", "encoder", "ENCODER"}) {
      wanted.erase(std::string("format.tags.") + own);
      got.erase(std::string("format.tags.") + own);
    }
    if (source.extension() != ".ts") {  // MPEG-TS keeps no global tags
      EXPECT_EQ(got["format.tags.creation_time"], "2023-05-06T07:08:09.000000Z");
    }
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(rotation_of(output), "");
  }
}

TEST_F(ContainerWriterTest, WithoutASourceOnlyTheVideoAtTheCallersTimes) {
  const std::vector<cv::Mat> frames = scene_frames({160, 120}, 12);
  // A camera's times: uneven steps, one lost frame, from an arbitrary moment.
  const double times[] = {0.0,    0.0334, 0.0671, 0.1,    0.1336, 0.2001,
                          0.2334, 0.267,  0.3001, 0.3338, 0.3667, 0.4002};
  for (const char* name : {"camera.mp4", "camera.mkv", "camera.mov"}) {
    SCOPED_TRACE(name);
    const fs::path output = dir_ / name;
    {
      ContainerWriter writer(output.string(), {"", 0, 30.0, {160, 120}, true});
      ASSERT_TRUE(writer.is_opened()) << writer.error();
      EXPECT_TRUE(writer.left_out().empty());
      for (size_t i = 0; i < frames.size(); ++i) writer.write_at(frames[i], times[i]);
    }  // the destructor closes the file
    EXPECT_EQ(probe_lines(output, "-show_entries stream=codec_type"),
              std::vector<std::string>{"video"});
    const std::vector<double> written = frame_times(output);
    ASSERT_EQ(written.size(), frames.size());
    const double tick = stream_tick(output, "v:0") + 2e-6;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(written[i], times[i], tick) << i;
  }

  // Frames without a time, or with one that does not move on, follow at the
  // nominal rate.
  const fs::path output = dir_ / "nominal.mp4";
  {
    ContainerWriter writer(output.string(), {"", 0, 25.0, {160, 120}, true});
    ASSERT_TRUE(writer.is_opened()) << writer.error();
    writer.write(frames[0]);
    writer.write(frames[1]);
    writer.write_at(frames[2], 1.0);
    writer.write_at(frames[3], 0.0);
    writer.write_at(frames[4], -1);
    writer.write(frames[5]);
  }
  const std::vector<double> written = frame_times(output);
  const std::vector<double> expected = {0.0, 0.04, 1.0, 1.04, 1.08, 1.12};
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(written[i], expected[i], 2e-5) << i;
}

// A frame the file was not opened for (another size, 16 bits for 8) is a
// failure with its reason, not a frame the file is short of without a word.
TEST_F(ContainerWriterTest, AFrameOfAnotherSizeOrDepthFailsTheFile) {
  const std::vector<cv::Mat> frames = scene_frames({160, 120}, 2);
  cv::Mat deep;
  frames[1].convertTo(deep, CV_16UC3, 257);
  for (const cv::Mat& odd : {deep, cv::Mat(cv::Size(160, 120), CV_8UC1, cv::Scalar(0)),
                             cv::Mat(cv::Size(80, 60), CV_8UC3, cv::Scalar::all(90))}) {
    ContainerWriter writer((dir_ / "odd.mkv").string(), {"", 0, 25.0, {160, 120}, true});
    ASSERT_TRUE(writer.is_opened()) << writer.error();
    writer.write(frames[0]);
    EXPECT_FALSE(writer.failed());
    writer.write(odd);
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find("a frame of another size or depth"), std::string::npos)
        << writer.error();
  }
}

struct QualityCase {
  const char* codec;
  const char* name;
  cv::Size size;    // of the frames written
  cv::Size stored;  // of the frames in the file
  double min_psnr;  // mean over the frames, dB
};

TEST_F(ContainerWriterTest, CodecsKeepThePicture) {
  // 4:2:0 codecs leave out an odd last column or row; FFV1 keeps every pixel
  // of the scene itself.
  const QualityCase cases[] = {
      {"h264", "q.mp4", {640, 480}, {640, 480}, 36.0},
      {"h264", "odd.mov", {321, 241}, {320, 240}, 36.0},
      {"h265", "q.mp4", {640, 480}, {640, 480}, 36.0},
      {"ffv1", "q.mkv", {321, 241}, {321, 241}, INFINITY},
      {"ffv1", "q.mov", {321, 241}, {321, 241}, INFINITY},
      {"ffv1", "hd.mkv", {1281, 721}, {1281, 721}, INFINITY},  // in slices, one per core
  };
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.name);
    const bool lossless = std::isinf(c.min_psnr);
    const std::vector<cv::Mat> frames =
        lossless ? scene_frames(c.size, 24) : camera_frames(c.size, 24);
    const fs::path output = dir_ / c.name;
    {
      ContainerOptions options;
      options.codec = c.codec;
      ContainerWriter writer(output.string(), {"", 0, 24.0, c.size, true}, options);
      ASSERT_TRUE(writer.is_opened()) << writer.error();
      for (const cv::Mat& frame : frames) writer.write(frame);
      writer.release();
      EXPECT_FALSE(writer.failed()) << writer.error();
    }
    const bool h265 = std::string(c.codec) == "h265";
    EXPECT_EQ(probe_lines(output, "-select_streams v:0 -show_entries stream=codec_name")[0],
              h265 ? "hevc" : c.codec);
    if (h265) {  // tagged as Apple's players want it
      EXPECT_EQ(probe_lines(output, "-select_streams v:0 -show_entries stream=codec_tag_string")[0],
                "hvc1");
    }
    const std::vector<cv::Mat> decoded = read_all_frames(output.string());
    ASSERT_EQ(decoded.size(), frames.size());
    double sum = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(decoded[i].size(), c.stored);
      sum += psnr(decoded[i], frames[i](cv::Rect({0, 0}, c.stored)));
    }
    const double mean = sum / frames.size();
    RecordProperty(std::string(c.codec) + "_" + c.name + "_db", std::to_string(mean));
    if (lossless)
      EXPECT_TRUE(std::isinf(mean)) << mean << " dB";
    else
      EXPECT_GE(mean, c.min_psnr);
  }
}

TEST_F(ContainerWriterTest, AFileThatCannotBeMadeIsReported) {
  const fs::path source = dir_ / "source.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 "
                         "-c:v ffv1 " +
                         shell_quoted(source))
                            .c_str()),
            0);
  const std::string source_bytes = [&] {
    std::ifstream in(source, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  struct Case {
    const char* label;
    fs::path path;
    cv::Size size;
    const char* codec;
    const char* preset;
    std::string source;
    const char* reason;     // in error()
    rlim_t size_limit = 0;  // a limit on file sizes while it opens; 0: none
  };
  const Case cases[] = {
      {"no such folder",
       dir_ / "missing" / "out.mp4",
       {64, 48},
       "h264",
       "medium",
       "",
       "No such file or directory"},
      {"a folder", dir_ / "folder.mp4", {64, 48}, "h264", "medium", "", "Is a directory"},
      {"not a container of ours", dir_ / "out.avi", {64, 48}, "h264", "medium", "", ".mp4"},
      {"a codec the container cannot hold",
       dir_ / "out.mp4",
       {64, 48},
       "ffv1",
       "medium",
       "",
       "cannot hold ffv1"},
      {"an unknown codec", dir_ / "out.mkv", {64, 48}, "vp9", "medium", "", "unknown codec"},
      {"an unknown preset", dir_ / "out.mkv", {64, 48}, "h264", "sluggish", "", "encoder"},
      {"no pixels left at 4:2:0", dir_ / "out.mkv", {1, 1}, "h264", "medium", "", "1x1"},
      {"a size the encoder refuses", dir_ / "out.mkv", {4, 4}, "h265", "medium", "", "encoder"},
      {"a missing source",
       dir_ / "out.mkv",
       {64, 48},
       "h264",
       "medium",
       (dir_ / "nothing.mkv").string(),
       "cannot read the source"},
      {"the source itself", source, {64, 48}, "ffv1", "medium", source.string(), "the source"},
      // The header is written, and the room for the index refused.
      {"a limit on file sizes below the index's room",
       dir_ / "out.mp4",
       {64, 48},
       "h264",
       "medium",
       "",
       "File too large",
       4096},
  };
  fs::create_directory(dir_ / "folder.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ContainerOptions options;
    options.codec = c.codec;
    options.preset = c.preset;
    options.source = c.source;
    std::optional<FileSizeLimit> limit;
    if (c.size_limit) {
      ASSERT_TRUE(limit.emplace(c.size_limit).set());
    }
    ContainerWriter writer(c.path.string(), {"", 0, 10.0, c.size, true}, options);
    limit.reset();
    EXPECT_FALSE(writer.is_opened());
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find(c.reason), std::string::npos) << writer.error();
    writer.write(cv::Mat(c.size, CV_8UC3, cv::Scalar::all(50)));
    writer.release();
    writer.release();
    // Nothing is left of it, not even the partial file beside its name.
    std::set<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) left.insert(entry.path());
    EXPECT_EQ(left, (std::set<fs::path>{source, dir_ / "folder.mp4"}));
  }
  std::ifstream in(source, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == source_bytes);
}

TEST_F(ContainerWriterTest, AFullDiskIsAStickyError) {
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 40);
  ContainerOptions options;
  options.preset = "ultrafast";  // packets come out at once: the error comes mid-run
  const WriterSettings settings = {"", 0, 30.0, {640, 480}, true};

  // Full from the start: /dev/full, named .mp4 by a link, refuses the header.
  if (fs::exists("/dev/full")) {
    const fs::path full = dir_ / "full.mp4";
    fs::create_symlink("/dev/full", full);
    ContainerWriter writer(full.string(), settings, options);
    EXPECT_FALSE(writer.is_opened());
    EXPECT_NE(writer.error().find("No space left on device"), std::string::npos) << writer.error();
  }

  // Full after a few frames: the error stays, with its first reason, and
  // the earlier file of the name stays too.
  const fs::path output = dir_ / "out.mp4";
  std::ofstream(output) << "earlier";
  std::string reason, kept;
  size_t written = 0;
  {
    FileSizeLimit limit(200 * 1024);
    ASSERT_TRUE(limit.set());
    ContainerWriter writer(output.string(), settings, options);
    ASSERT_TRUE(writer.is_opened()) << writer.error();
    while (written < frames.size() && !writer.failed()) writer.write(frames[written++]);
    EXPECT_TRUE(writer.failed());
    reason = writer.error();
    writer.write(frames[0]);
    writer.release();
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.error(), reason);
    kept = writer.kept_as();
  }
  EXPECT_LT(written, frames.size());
  std::ifstream earlier(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
  EXPECT_EQ(kept, (dir_ / "out.failed.mp4").string());
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(reason, "cannot write: File too large");
}

}  // namespace
