// tavrin-cli -o on a disk that fills, or under a limit on file sizes
// (ulimit -f): the run ends with 1 and its reason, and what it wrote, kept
// as out.failed.EXT, plays (MP4 and MOV with their index, which the writer
// keeps room for: on tmpfs and ext4 allocated ahead), its sound ending with
// its picture. Where no room can be
// kept (ext2 allocates nothing ahead), the line says that nothing playable
// was kept.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

int presented_frames(const std::string& path) {
  const std::string out = shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 " +
      quoted(path) + " 2>/dev/null");
  return out.empty() ? -1 : std::stoi(out);
}

// The time of a stream's last packet ("v:0", "a:0"), in seconds.
double last_packet_time(const std::string& path, const std::string& stream) {
  const std::string out = shell("ffprobe -v error -select_streams " + stream +
                                " -show_entries packet=pts_time -of csv=p=0 " + quoted(path) +
                                " 2>/dev/null | sort -g | tail -1");
  return out.empty() ? -1 : std::stod(out);
}

// Where the run writes: a small file system made for it, or a folder under
// a limit on file sizes.
enum class Full { kTmpfs, kSizeLimit, kExt4, kExt2 };

// A small file system of the kind at `folder`; false where it cannot be made
// here (no root, no loop devices).
bool mount_small(Full kind, const TempDir& dir, const fs::path& folder) {
  if (kind == Full::kSizeLimit) return true;
  if (geteuid() != 0) return false;
  if (kind == Full::kTmpfs) return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
  const std::string image = dir / "small.img";
  const std::string mkfs = kind == Full::kExt4 ? "mkfs.ext4" : "mkfs.ext2";
  return shell("truncate -s 320k " + quoted(image) + " && " + mkfs + " -q -F " + quoted(image) +
               " >/dev/null 2>&1 && mount -o loop " + quoted(image) + " " +
               quoted(folder.string()) + " 2>/dev/null && echo mounted") == "mounted\n";
}

TEST(CliFullDisk, WhatARunWroteBeforeTheDiskFilledPlays) {
  TempDir dir;
  const std::string clip = dir / "clip.mp4";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
      "sine=sample_rate=48000 -t 20 -c:v libx264 -preset ultrafast -c:a aac " +
      quoted(clip));
  ASSERT_TRUE(fs::exists(clip));
  const struct {
    const char* label;
    Full full;
    const char* extension;
    bool playable;
  } cases[] = {
      {"a full tmpfs, mp4", Full::kTmpfs, ".mp4", true},
      {"a full tmpfs, mov", Full::kTmpfs, ".mov", true},
      {"a full tmpfs, mkv", Full::kTmpfs, ".mkv", true},
      {"ulimit -f, mp4", Full::kSizeLimit, ".mp4", true},
      {"ulimit -f, mov", Full::kSizeLimit, ".mov", true},
      {"a full ext4, mp4", Full::kExt4, ".mp4", true},
      {"a full ext2, mp4", Full::kExt2, ".mp4", false},
      {"a full ext2, mkv", Full::kExt2, ".mkv", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = dir.path() / "small";
    fs::create_directory(folder);
    if (!mount_small(c.full, dir, folder)) {
      fs::remove(folder);
      std::cout << c.label << ": skipped, cannot mount a small file system here\n";
      continue;
    }
    const std::string out = "small/out" + std::string(c.extension);
    const std::string failed = "small/out.failed" + std::string(c.extension);
    // Writes past 256 KiB fail (SIGXFSZ ignored, so they fail with EFBIG).
    const std::string limit = c.full == Full::kSizeLimit ? "trap '' XFSZ; ulimit -f 256; " : "";
    const ProgramResult run = run_program(
        {"/bin/bash", "-c",
         limit + "exec " + quoted(tavrin_cli()) + " stabilize " + quoted(clip) + " -o " + out},
        dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string reason =
        c.full == Full::kSizeLimit ? "File too large" : "No space left on device";
    EXPECT_NE(run.out.find(": " + reason + ", the run ends\n"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(dir / failed));
    if (c.playable) {
      EXPECT_NE(run.out.find("the run did not finish, so " + out +
                             " is not replaced: what it wrote is in " + failed + "\n"),
                std::string::npos)
          << run.out;
      const int frames = presented_frames(dir / failed);
      EXPECT_GT(frames, 25) << "of 500";
      EXPECT_LT(frames, 500);
      const double picture = last_packet_time(dir / failed, "v:0");
      EXPECT_GT(picture, 1);
      EXPECT_NEAR(last_packet_time(dir / failed, "a:0"), picture, 0.2) << "picture " << picture;
    } else {
      EXPECT_NE(run.out.find("the run did not finish, so " + out +
                             " is not replaced, and nothing playable was kept: " + failed +
                             " lacks the index players need\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("what it wrote is in"), std::string::npos);
    }
    if (c.full != Full::kSizeLimit) umount(folder.c_str());
    fs::remove_all(folder);
  }
}

// A disk with only a few KiB left fills before the first frame, or just
// after it. A run whose salvage would hold no frame keeps none and says so;
// one that kept a file names it only when it holds frames.
TEST(CliFullDisk, ARunThatFilledTheDiskBeforeItsFirstFrameKeepsNothingAndSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "cannot mount a small file system here";
  TempDir dir;
  const std::string clip = dir / "clip.mp4";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 8 -c:v libx264 "
      "-preset ultrafast " +
      quoted(clip));
  ASSERT_TRUE(fs::exists(clip));
  const fs::path folder = dir.path() / "small";
  const std::string failed = "small/out.failed.mp4";
  int kept_nothing = 0;
  for (int free_kib = 24; free_kib <= 56; free_kib += 4) {
    SCOPED_TRACE(std::to_string(free_kib) + " KiB free");
    fs::create_directory(folder);
    ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k"), 0);
    shell("head -c " + std::to_string((256 - free_kib) * 1024) + " /dev/zero > " +
          quoted(folder / "filler") + " 2>/dev/null");
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", clip, "-o", "small/out.mp4"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.out;
    if (run.out.find("what it wrote is in " + failed) != std::string::npos) {
      EXPECT_GT(presented_frames(dir / failed), 0) << run.out;
    }
    if (run.out.find("the run did not finish, so small/out.mp4 is not replaced: it wrote no "
                     "frame, so nothing was kept\n") != std::string::npos) {
      ++kept_nothing;
      EXPECT_FALSE(fs::exists(dir / failed));
    }
    umount(folder.c_str());
    fs::remove_all(folder);
  }
  EXPECT_GT(kept_nothing, 0) << "no run filled the disk between its header and its first frame";
}

}  // namespace
