// The PIM1 writer on FFmpeg: a written file holds exactly the frames written
// and decodes through OpenCV and ffprobe at the stored MPEG-1 rate; frames of
// another size are dropped; a file that cannot be created drops everything;
// the bytes do not depend on the CPUs the encoder may use; the quality is
// that of OpenCV's own PIM1 writer.
#include "io/mpeg1_writer.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/videoio.hpp>
#include <thread>

#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

const int kPim1 = fourcc('P', 'I', 'M', '1');

class Mpeg1WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavrin-mpeg1-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

WriterSettings settings_for(cv::Size size) { return {"out.avi", kPim1, 20.0, size, true}; }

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

void write_all(const std::string& file, const std::vector<cv::Mat>& frames) {
  Mpeg1Writer writer(file, settings_for(frames[0].size()));
  ASSERT_TRUE(writer.is_opened());
  for (const cv::Mat& frame : frames) writer.write(frame);
  writer.release();
}

std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ffprobe's own count of the frames it decoded, and the stored frame rate.
std::string probe(const std::string& file) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,r_frame_rate,codec_name,codec_tag_string -of csv=p=0 '" +
      file + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

double mean_psnr(const std::vector<cv::Mat>& decoded, const std::vector<cv::Mat>& source) {
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i) sum += psnr(decoded[i], source[i]);
  return sum / source.size();
}

TEST_F(Mpeg1WriterTest, HoldsExactlyTheFramesWrittenAtTheNearestMpeg1Rate) {
  // 30 frames: the last GOP is cut short, and 640x480 is split into slices.
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 30);
  const cv::Mat small(240, 320, CV_8UC3, cv::Scalar(0, 0, 255));
  const cv::Mat grey(480, 640, CV_8UC1, cv::Scalar(128));
  {
    Mpeg1Writer writer(path("out.avi"), settings_for({640, 480}));
    ASSERT_TRUE(writer.is_opened());
    for (size_t i = 0; i < frames.size(); ++i) {
      writer.write(frames[i]);
      if (i % 7 == 3) writer.write(small);  // another size: dropped
      if (i % 11 == 5) writer.write(grey);  // not three channels: dropped
    }
  }  // the destructor closes the file

  EXPECT_EQ(probe(path("out.avi")), "mpeg1video,PIM1,24000/1001,30\n");
  cv::VideoCapture capture(path("out.avi"), cv::CAP_FFMPEG);
  ASSERT_TRUE(capture.isOpened());
  EXPECT_NEAR(capture.get(cv::CAP_PROP_FPS), 24000.0 / 1001.0, 1e-3);
  const std::vector<cv::Mat> decoded = read_all_frames(path("out.avi"));
  ASSERT_EQ(decoded.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(decoded[i].size(), frames[i].size());
    EXPECT_GT(psnr(decoded[i], frames[i]), 30.0) << "frame " << i;
  }
}

TEST_F(Mpeg1WriterTest, WriteThenHasReadThePixelsWhenDoneAndIsDoneOnceAFrame) {
  // One buffer, blanked as soon as the writer says it is done with it: the
  // file still holds the frames, byte for byte as written one by one.
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 14);
  write_all(path("plain.avi"), frames);
  int done = 0;
  {
    Mpeg1Writer writer(path("then.avi"), settings_for({640, 480}));
    ASSERT_TRUE(writer.is_opened());
    cv::Mat buffer;
    for (const cv::Mat& frame : frames) {
      frame.copyTo(buffer);
      writer.write_then(buffer, -1, [&] {
        buffer.setTo(cv::Scalar::all(0));
        ++done;
      });
    }
    // Dropped frames are done with too, once each.
    writer.write_then(cv::Mat(48, 64, CV_8UC3), -1, [&] { ++done; });
    writer.release();
    writer.write_then(frames[0], -1, [&] { ++done; });
  }
  EXPECT_EQ(done, static_cast<int>(frames.size()) + 2);
  EXPECT_TRUE(bytes_of(path("then.avi")) == bytes_of(path("plain.avi")));
}

TEST_F(Mpeg1WriterTest, AFileThatCannotBeCreatedDropsEveryFrame) {
  const std::string missing = (dir_ / "no such dir" / "out.avi").string();
  Mpeg1Writer writer(missing, settings_for({64, 48}));
  EXPECT_FALSE(writer.is_opened());
  writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(50)));
  writer.release();
  writer.release();
  EXPECT_FALSE(fs::exists(missing));

  Mpeg1Writer empty_size(path("empty.avi"), settings_for({0, 0}));
  EXPECT_FALSE(empty_size.is_opened());
}

TEST_F(Mpeg1WriterTest, ReleasedWithoutFramesIsAnEmptyPlayableFile) {
  Mpeg1Writer writer(path("out.avi"), settings_for({64, 48}));
  ASSERT_TRUE(writer.is_opened());
  writer.release();
  writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(50)));  // after release: dropped
  EXPECT_TRUE(read_all_frames(path("out.avi")).empty());
  // ffprobe finds no frame to count, as in an empty file of OpenCV's writer.
  EXPECT_EQ(probe(path("out.avi")), "mpeg1video,PIM1,24000/1001,N/A\n");
}

TEST_F(Mpeg1WriterTest, SameBytesWhateverTheCpusTheEncoderMayUse) {
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 14);
  write_all(path("free.avi"), frames);
  // The encoder's slice threads inherit the affinity of the thread that opens
  // the writer: here one CPU, as under taskset -c 0.
  bool pinned = false;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    write_all(path("pinned.avi"), frames);
  }).join();
  ASSERT_TRUE(pinned);
  const std::string free_bytes = bytes_of(path("free.avi"));
  EXPECT_GT(free_bytes.size(), 10000u);
  EXPECT_TRUE(free_bytes == bytes_of(path("pinned.avi")));
}

TEST_F(Mpeg1WriterTest, QualityOfOpenCvsPim1Writer) {
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 24);
  write_all(path("ours.avi"), frames);
  {
    cv::VideoWriter opencv(path("opencv.avi"), cv::CAP_FFMPEG, kPim1, 20.0, {640, 480}, true);
    ASSERT_TRUE(opencv.isOpened());
    for (const cv::Mat& frame : frames) opencv.write(frame);
  }
  const std::vector<cv::Mat> ours = read_all_frames(path("ours.avi"));
  const std::vector<cv::Mat> theirs = read_all_frames(path("opencv.avi"));
  ASSERT_EQ(ours.size(), frames.size());
  ASSERT_EQ(theirs.size(), frames.size());
  const double ours_db = mean_psnr(ours, frames), theirs_db = mean_psnr(theirs, frames);
  RecordProperty("ours_db", std::to_string(ours_db));
  RecordProperty("opencv_db", std::to_string(theirs_db));
  EXPECT_GT(ours_db, theirs_db - 1.0) << "ours " << ours_db << " dB, OpenCV's " << theirs_db;
  EXPECT_EQ(probe(path("ours.avi")), probe(path("opencv.avi")));
}

}  // namespace
