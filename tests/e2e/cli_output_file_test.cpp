// tavrin-cli -o FILE against what loses data: a kill, a stop or a full disk
// never touches an earlier file of that name; streams the container cannot
// hold are converted or named, or with --strict-streams stop the run; a
// source that starts before 0 keeps every frame; a run stopped early has no
// sound past its last frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;

namespace {

const char kEarlier[] = "an earlier good out.mp4";

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The files of the folder whose names start so.
std::vector<fs::path> files_named(const TempDir& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

// Waits until the run's partial file holds more than this many bytes (-1:
// not at all).
void wait_for_partial(const TempDir& dir, long long bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (bytes >= 0 && std::chrono::steady_clock::now() < deadline) {
    for (const fs::path& partial : files_named(dir, "out.partial-")) {
      std::error_code error;
      const auto size = fs::file_size(partial, error);
      if (!error && static_cast<long long>(size) > bytes) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The duration ffprobe gives a stream ("v:0", "a:0") of a file.
double stream_duration(const std::string& path, const std::string& stream) {
  const std::string out = shell("ffprobe -v error -select_streams " + stream +
                                " -show_entries stream=duration -of csv=p=0 " + quoted(path));
  return out.empty() || out[0] == 'N' ? 0 : std::stod(out);
}

// How many frames a file presents, as ffprobe counts them.
int presented_frames(const std::string& path) {
  const std::string out = shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 " +
      quoted(path));
  return out.empty() ? -1 : std::stoi(out);
}

std::string decoded_sound_md5(const std::string& path) {
  return shell("ffmpeg -v error -i " + quoted(path) +
               " -map 0:a:0 -f s16le -acodec pcm_s16le - | md5sum");
}

std::string subtitle_text(const std::string& path) {
  return shell("ffmpeg -v error -i " + quoted(path) + " -map 0:s:0 -f srt -");
}

// A shaky enough picture with a tone, long enough to be stopped mid-run.
std::string long_clip(const TempDir& dir) {
  const std::string clip = dir / "clip.mp4";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i "
      "sine=sample_rate=48000 -t 30 -c:v libx264 -preset ultrafast -c:a aac " +
      quoted(clip));
  return clip;
}

TEST(CliOutputFile, AnEarlierFileStaysUntilARunIsComplete) {
  TempDir dir;
  const std::string clip = long_clip(dir);
  ASSERT_TRUE(fs::exists(clip));
  const std::string out = dir / "out.mp4", failed = dir / "out.failed.mp4";
  const std::vector<std::string> run_args = {tavrin_cli(), "stabilize", clip, "-o", out};
  struct Case {
    const char* label;
    int signal;       // sent once the partial file holds more than `bytes`; 0: none
    long long bytes;  // -1: at once
    int status;       // the run's exit status
    bool kept;        // what the run wrote is kept as out.failed.mp4, and said so
  } cases[] = {
      {"SIGKILL at the start", SIGKILL, -1, 128 + SIGKILL, false},
      {"SIGKILL after the header", SIGKILL, 0, 128 + SIGKILL, false},
      {"SIGKILL mid-run", SIGKILL, 300000, 128 + SIGKILL, false},
      {"SIGTERM mid-run", SIGTERM, 300000, 143, true},
      {"a full disk (ulimit -f)", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const fs::path& stale : files_named(dir, "out.")) fs::remove(stale);
    std::ofstream(out) << kEarlier;
    ProgramResult result;
    if (c.signal) {
      StartedProgram run(run_args, dir.path());
      wait_for_partial(dir, c.bytes);
      run.send_signal(c.signal);
      result = run.wait();
    } else {
      // Writes past 400 KiB fail (SIGXFSZ ignored, so they fail with EFBIG).
      result = run_program({"/bin/bash", "-c",
                            "trap '' XFSZ; ulimit -f 400; exec " + quoted(tavrin_cli()) +
                                " stabilize " + quoted(clip) + " -o " + quoted(out)},
                           dir.path());
    }
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(read_file(out), kEarlier);
    const std::string said = "the run did not finish, so " + out +
                             " is not replaced: what it wrote is in " + failed + "\n";
    EXPECT_EQ(result.out.find(said) != std::string::npos, c.kept) << result.out;
    EXPECT_EQ(fs::exists(failed), c.kept);
    if (c.kept && c.signal) {
      // Playable, and the sound ends with the picture.
      const double video = stream_duration(failed, "v:0");
      EXPECT_GT(presented_frames(failed), 0);
      EXPECT_NEAR(stream_duration(failed, "a:0"), video, 0.1) << "video " << video << " s";
    }
    if (!c.signal) {
      EXPECT_NE(result.out.find("File too large, the run ends"), std::string::npos);
    }
  }

  // A complete run replaces it, and leaves no other file of its own.
  for (const fs::path& stale : files_named(dir, "out.")) fs::remove(stale);
  std::ofstream(out) << kEarlier;
  const ProgramResult complete = run_program(run_args, dir.path());
  ASSERT_EQ(complete.status, 0) << complete.err;
  EXPECT_EQ(presented_frames(out), 750);
  EXPECT_NEAR(stream_duration(out, "a:0"), 30, 0.1);
  EXPECT_EQ(files_named(dir, "out.").size(), 1u);
}

// The camera's -o file and an -o .avi go through the same partial file: a
// camera run that SIGTERM or SIGHUP ended, or an .avi run stopped or
// failed, keeps an earlier file and says where its frames are; Ctrl-C is the
// camera run's normal end, which replaces it.
TEST(CliOutputFile, AnEarlierCameraOrAviFileStaysUntilTheRunIsComplete) {
  TempDir dir;
  const std::string clip = long_clip(dir);
  ASSERT_TRUE(fs::exists(clip));
  struct Case {
    const char* label;
    std::vector<std::string> args;  // after tavrin-cli
    const char* out;                // in the folder
    int signal;                     // 0: under ulimit -f
    int status;
    bool kept;  // else the run replaced the earlier file
  } cases[] = {
      {"camera, SIGTERM",
       {"camera", "--from", clip, "-o", "out.mp4"},
       "out.mp4",
       SIGTERM,
       143,
       true},
      {"camera, SIGHUP", {"camera", "--from", clip, "-o", "out.mp4"}, "out.mp4", SIGHUP, 129, true},
      {"camera, Ctrl-C", {"camera", "--from", clip, "-o", "out.mp4"}, "out.mp4", SIGINT, 0, false},
      {"avi, Ctrl-C", {"stabilize", clip, "-o", "out.avi"}, "out.avi", SIGINT, 130, true},
      {"avi, ulimit -f", {"stabilize", clip, "-o", "out.avi"}, "out.avi", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const fs::path& stale : files_named(dir, "out.")) fs::remove(stale);
    const fs::path out = dir / c.out;
    std::ofstream(out) << kEarlier;
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), tavrin_cli());
    ProgramResult result;
    if (c.signal) {
      StartedProgram run(argv, dir.path());
      wait_for_partial(dir, 20000);
      run.send_signal(c.signal);
      result = run.wait();
    } else {
      std::string command = "trap '' XFSZ; ulimit -f 400; exec";
      for (const std::string& arg : argv) command += " " + quoted(arg);
      result = run_program({"/bin/bash", "-c", command}, dir.path());
    }
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string failed =
        fs::path(c.out).stem().string() + ".failed" + fs::path(c.out).extension().string();
    const std::string said = "the run did not finish, so " + std::string(c.out) +
                             " is not replaced: what it wrote is in " + failed + "\n";
    EXPECT_EQ(result.out.find(said) != std::string::npos, c.kept) << result.out;
    EXPECT_EQ(fs::exists(dir / failed), c.kept);
    if (c.kept) {
      EXPECT_TRUE(read_file(out) == kEarlier) << "the earlier file was replaced";
      EXPECT_NE(result.err.find("tavrin-cli: " + said), std::string::npos) << result.err;
      if (c.signal) {
        EXPECT_GT(presented_frames(dir / failed), 0);
      }
    } else {
      EXPECT_GT(presented_frames(out), 0);
    }
    EXPECT_TRUE(files_named(dir, "out.partial-").empty());
  }
}

// A batch stopped by Ctrl-C during its second run: one line each at the
// end, also for the run that never started.
TEST(CliOutputFile, ABatchStoppedMidwaySaysHowEachRunWent) {
  TempDir dir;
  const std::string clip = long_clip(dir);
  ASSERT_TRUE(fs::exists(clip));
  for (const char* copy : {"b.mp4", "c.mp4"}) fs::copy_file(clip, dir / copy);
  StartedProgram run({tavrin_cli(), "stabilize", clip, "b.mp4", "c.mp4", "-o", "{stem}.s.mp4"},
                     dir.path());
  // The second run has started (its partial file is there), however long the
  // first took on this machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (files_named(dir, "b.s.partial-").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(files_named(dir, "b.s.partial-").empty()) << "the second run never started";
  run.send_signal(SIGINT);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 130) << result.err;
  const std::string lines = clip + " -> clip.s.mp4: done (exit 0)\n" +
                            "b.mp4 -> b.s.mp4: failed (exit 130)\n" +
                            "c.mp4 -> c.s.mp4: not started\n";
  ASSERT_GE(result.out.size(), lines.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - lines.size()), lines) << result.out;
  EXPECT_FALSE(fs::exists(dir / "c.s.mp4"));
}

TEST(CliOutputFile, StreamsAreKeptConvertedOrNamed) {
  TempDir dir;
  // LPCM as cameras record it, SubRip subtitles and a second video.
  std::ofstream(dir / "subs.srt") << "1\n00:00:00,300 --> 00:00:00,700\nThe harbour\n\n"
                                     "2\n00:00:01,000 --> 00:00:01,400\nThe boats\n\n";
  const std::string source = dir / "camera.mkv";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
      "sine=sample_rate=48000 -f lavfi -i testsrc2=size=160x120:rate=25 -i " +
      quoted(dir / "subs.srt") +
      " -map 0:v -map 1:a -map 2:v -map 3:s -t 3 -c:v libx264 -preset ultrafast "
      "-c:a pcm_s16le -c:s srt " +
      quoted(source));
  ASSERT_TRUE(fs::exists(source));
  const std::string second_video = "the source's stream 2 (video, h264)";
  struct Case {
    const char* output;
    bool strict;
    int status;
    std::vector<std::string> lines;  // after the output's name
  } cases[] = {
      {"out.mp4",
       false,
       0,
       {" keeps the source's stream 1 (audio, pcm_s16le) converted to alac",
        " keeps the source's stream 3 (subtitle, subrip) converted to mov_text",
        " leaves out " + second_video}},
      {"out.mkv", false, 0, {" leaves out " + second_video}},
      {"out.mp4",
       true,
       2,
       {" cannot keep " + second_video + "; with --strict-streams the run does not start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.strict ? " --strict-streams" : ""));
    for (const fs::path& stale : files_named(dir, "out.")) fs::remove(stale);
    const std::string out = dir / c.output;
    std::vector<std::string> args = {tavrin_cli(), "stabilize", source, "-o", out};
    if (c.strict) {
      std::ofstream(out) << kEarlier;
      args.push_back("--strict-streams");
    }
    const ProgramResult run = run_program(args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string lines;
    for (const std::string& line : c.lines) lines += out + line + "\n";
    EXPECT_EQ(run.out.substr(0, lines.size()), lines);
    if (c.strict) {
      EXPECT_EQ(read_file(out), kEarlier);
      EXPECT_EQ(files_named(dir, "out.").size(), 1u);
      continue;
    }
    // Every sample and every subtitle, whatever the codec now.
    EXPECT_EQ(decoded_sound_md5(out), decoded_sound_md5(source));
    EXPECT_NE(subtitle_text(source).find("The boats"), std::string::npos);
    EXPECT_EQ(subtitle_text(out), subtitle_text(source));
    EXPECT_EQ(presented_frames(out), 75);
  }
}

TEST(CliOutputFile, ASourceThatStartsBeforeZeroKeepsEveryFrame) {
  TempDir dir;
  // MPEG-TS with its first time stamp at -0.1 s, the sound 21 ms before it.
  const std::string source = dir / "early.ts";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
      "sine=sample_rate=48000 -t 3 -c:v libx264 -preset ultrafast -c:a aac "
      "-avoid_negative_ts disabled -muxdelay 0 -muxpreload 0 -output_ts_offset -0.1 " +
      quoted(source));
  ASSERT_LT(frame_times(source).front(), 0);
  ASSERT_EQ(presented_frames(source), 75);
  const auto start = [](const std::string& path, const std::string& stream) {
    return std::stod(shell("ffprobe -v error -select_streams " + stream +
                           " -show_entries stream=start_time -of csv=p=0 " + quoted(path)));
  };
  for (const char* name : {"out.mp4", "out.mov", "out.mkv"}) {
    SCOPED_TRACE(name);
    const std::string out = dir / name;
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", source, "-o", out}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(presented_frames(out), 75);
    EXPECT_EQ(decoded_frames(out, dir).size(), 75u);
    // The sound where it was beside the picture.
    EXPECT_NEAR(start(out, "v:0") - start(out, "a:0"), start(source, "v:0") - start(source, "a:0"),
                0.002);
  }
}

}  // namespace
