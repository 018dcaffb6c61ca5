// The runs' AVI writer on FFmpeg, for PIM1 and XVID alike: a written file
// holds exactly the frames written and decodes through OpenCV and ffprobe at
// the stored rate (MPEG-1's nearest, XVID's own); frames of another size are
// dropped; a file that cannot be created, or that its codec cannot hold,
// drops everything; the bytes do not depend on the CPUs the encoder may use;
// the quality is that of OpenCV's own writer for the code.
#include "io/avi_writer.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/videoio.hpp>
#include <thread>

#include "io/threaded_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

const int kPim1 = fourcc('P', 'I', 'M', '1');
const int kXvid = fourcc('X', 'V', 'I', 'D');

class AviWriterTest : public ::testing::Test {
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

WriterSettings settings_for(cv::Size size, int code = kPim1) {
  return {"out.avi", code, 20.0, size, true};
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

void write_all(const std::string& file, const std::vector<cv::Mat>& frames, int code = kPim1) {
  AviWriter writer(file, settings_for(frames[0].size(), code));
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

// PIM1 at 23.976 frames per second, MPEG-1's nearest to 20; XVID at 20.
TEST_F(AviWriterTest, HoldsExactlyTheFramesWrittenAtTheCodecsRate) {
  // 30 frames: the last GOP is cut short, and 640x480 is split into slices.
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 30);
  const cv::Mat small(240, 320, CV_8UC3, cv::Scalar(0, 0, 255));
  const cv::Mat grey(480, 640, CV_8UC1, cv::Scalar(128));
  const struct {
    int code;
    const char* probed;
    double fps;
  } codes[] = {{kPim1, "mpeg1video,PIM1,24000/1001,30\n", 24000.0 / 1001.0},
               {kXvid, "mpeg4,XVID,20/1,30\n", 20.0}};
  for (const auto& c : codes) {
    SCOPED_TRACE(c.probed);
    {
      AviWriter writer(path("out.avi"), settings_for({640, 480}, c.code));
      ASSERT_TRUE(writer.is_opened());
      for (size_t i = 0; i < frames.size(); ++i) {
        writer.write(frames[i]);
        if (i % 7 == 3) writer.write(small);  // another size: dropped
        if (i % 11 == 5) writer.write(grey);  // not three channels: dropped
      }
    }  // the destructor closes the file

    EXPECT_EQ(probe(path("out.avi")), c.probed);
    cv::VideoCapture capture(path("out.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    EXPECT_NEAR(capture.get(cv::CAP_PROP_FPS), c.fps, 1e-3);
    const std::vector<cv::Mat> decoded = read_all_frames(path("out.avi"));
    ASSERT_EQ(decoded.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(decoded[i].size(), frames[i].size());
      EXPECT_GT(psnr(decoded[i], frames[i]), 30.0) << "frame " << i;
    }
  }
}

TEST_F(AviWriterTest, WriteThenHasReadThePixelsWhenDoneAndIsDoneOnceAFrame) {
  // One buffer, blanked as soon as the writer says it is done with it: the
  // file still holds the frames, byte for byte as written one by one.
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 14);
  write_all(path("plain.avi"), frames);
  int done = 0;
  {
    AviWriter writer(path("then.avi"), settings_for({640, 480}));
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

TEST_F(AviWriterTest, AFileThatCannotBeCreatedDropsEveryFrame) {
  const std::string missing = (dir_ / "no such dir" / "out.avi").string();
  AviWriter writer(missing, settings_for({64, 48}));
  EXPECT_FALSE(writer.is_opened());
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(writer.error(), "cannot create the file: No such file or directory");
  writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(50)));
  writer.release();
  writer.release();
  EXPECT_FALSE(fs::exists(missing));

  AviWriter empty_size(path("empty.avi"), settings_for({0, 0}));
  EXPECT_FALSE(empty_size.is_opened());
  EXPECT_FALSE(fs::exists(path("empty.avi")));
}

// A frame larger than the codec codes is known before anything is made; one
// pixel less on each side is written.
TEST_F(AviWriterTest, AFrameLargerThanTheCodecHoldsIsRefusedFromItsSize) {
  const struct {
    int code;
    cv::Size refused, written;
    const char* why;
  } cases[] = {
      {kPim1, {4096, 16}, {4095, 16}, "MPEG-1 holds at most 4095x4095"},
      {kPim1, {16, 4100}, {16, 4095}, "MPEG-1 holds at most 4095x4095"},
      {kXvid, {8192, 16}, {8191, 16}, "MPEG-4 Part 2 holds at most 8191x8191"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(avi_settings_problem(settings_for(c.refused, c.code)), c.why);
    AviWriter refused(path("refused.avi"), settings_for(c.refused, c.code));
    EXPECT_FALSE(refused.is_opened());
    EXPECT_EQ(refused.error(), c.why);
    EXPECT_FALSE(fs::exists(path("refused.avi")));

    EXPECT_EQ(avi_settings_problem(settings_for(c.written, c.code)), "");
    {
      AviWriter written(path("written.avi"), settings_for(c.written, c.code));
      ASSERT_TRUE(written.is_opened());
      written.write(cv::Mat(c.written, CV_8UC3, cv::Scalar(40, 90, 160)));
    }
    EXPECT_EQ(read_all_frames(path("written.avi")).size(), 1u);
  }
  EXPECT_EQ(avi_settings_problem({"out.avi", fourcc('M', 'J', 'P', 'G'), 20.0, {64, 48}, true}),
            "no encoder of ours writes that code");
}

TEST_F(AviWriterTest, ReleasedWithoutFramesIsAnEmptyPlayableFile) {
  AviWriter writer(path("out.avi"), settings_for({64, 48}));
  ASSERT_TRUE(writer.is_opened());
  writer.release();
  writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(50)));  // after release: dropped
  EXPECT_TRUE(read_all_frames(path("out.avi")).empty());
  // ffprobe finds no frame to count, as in an empty file of OpenCV's writer.
  EXPECT_EQ(probe(path("out.avi")), "mpeg1video,PIM1,24000/1001,N/A\n");
}

TEST_F(AviWriterTest, SameBytesWhateverTheCpusTheEncoderMayUse) {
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

TEST_F(AviWriterTest, BehindAQueueItTakesEachFrameAtOnceWithTheSerialBytes) {
  // Behind the threaded writer the frame is converted as it is handed in: a
  // kept frame is the caller's alone again once write_kept returns, and a
  // frame written over right after write_at is written as it was; the file
  // holds the bytes the serial writer gives.
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 14);
  write_all(path("serial.avi"), frames);
  {
    ThreadedWriter writer(std::make_unique<AviWriter>(path("queued.avi"), settings_for({640, 480})),
                          0);
    ASSERT_TRUE(writer.is_opened());
    for (size_t i = 0; i < frames.size(); ++i) {
      cv::Mat frame = frames[i].clone();
      if (i % 2 == 0) {
        writer.write_kept(frame, -1);
        EXPECT_EQ(frame.u->refcount, 1) << i;
      } else {
        writer.write_at(frame, -1);
        frame.setTo(cv::Scalar::all(0));
      }
    }
    writer.release();
    EXPECT_FALSE(writer.failed());
  }
  EXPECT_TRUE(bytes_of(path("queued.avi")) == bytes_of(path("serial.avi")));
}

TEST_F(AviWriterTest, QualityOfOpenCvsWriterForTheCode) {
  const std::vector<cv::Mat> frames = scene_frames({640, 480}, 24);
  for (const int code : {kPim1, kXvid}) {
    SCOPED_TRACE(code == kPim1 ? "PIM1" : "XVID");
    write_all(path("ours.avi"), frames, code);
    {
      cv::VideoWriter opencv(path("opencv.avi"), cv::CAP_FFMPEG, code, 20.0, {640, 480}, true);
      ASSERT_TRUE(opencv.isOpened());
      for (const cv::Mat& frame : frames) opencv.write(frame);
    }
    const std::vector<cv::Mat> ours = read_all_frames(path("ours.avi"));
    const std::vector<cv::Mat> theirs = read_all_frames(path("opencv.avi"));
    ASSERT_EQ(ours.size(), frames.size());
    ASSERT_EQ(theirs.size(), frames.size());
    const double ours_db = mean_psnr(ours, frames), theirs_db = mean_psnr(theirs, frames);
    EXPECT_GT(ours_db, theirs_db - 1.0) << "ours " << ours_db << " dB, OpenCV's " << theirs_db;
    EXPECT_EQ(probe(path("ours.avi")), probe(path("opencv.avi")));
    // About as many bytes: the same rate control.
    const double ratio = static_cast<double>(fs::file_size(path("ours.avi"))) /
                         static_cast<double>(fs::file_size(path("opencv.avi")));
    EXPECT_NEAR(ratio, 1.0, 0.1) << "ours " << ours_db << " dB, OpenCV's " << theirs_db;
  }
}

}  // namespace
