// tavrin-cli -o .mp4 or .mov from a source whose sound these containers
// list but their muxer refuses (FLAC, TrueHD; Opus in MOV): the sound is
// converted with one line, as the muxer itself says it must be before the
// run starts (not after the first of two passes), and the run writes its
// file: ALAC keeps every sample of the lossless codecs, AAC
// takes Opus. With --strict-streams nothing is refused, as the sound is
// kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The sound as 32-bit samples, so that a 24-bit source is compared whole.
std::string sound_md5(const std::string& path) {
  return shell("ffmpeg -v error -i " + quoted(path) + " -map 0:a:0 -f s32le - | md5sum");
}

std::string sound_codec(const std::string& path) {
  return shell(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of "
      "csv=p=0 " +
      quoted(path));
}

double sound_duration(const std::string& path) {
  const std::string out = shell(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=duration -of csv=p=0 " +
      quoted(path));
  return out.empty() || out[0] == 'N' ? 0 : std::stod(out);
}

TEST(CliSoundKept, SoundTheMuxerRefusesIsConvertedBeforeTheFirstPass) {
  TempDir dir;
  const struct {
    const char* source;
    const char* sound;  // the ffmpeg program's options for it
    const char* output;
    const char* line;   // after the output's name
    const char* codec;  // of the output's sound
    bool exact;         // every sample kept
  } cases[] = {
      {"flac.mkv", "-c:a flac", "out.mp4",
       " keeps the source's stream 1 (audio, flac) converted to alac", "alac", true},
      {"flac24.mkv", "-c:a flac -sample_fmt s32 -ar 96000", "out.mov",
       " keeps the source's stream 1 (audio, flac) converted to alac", "alac", true},
      {"truehd.mkv", "-c:a truehd -strict experimental", "out.mp4",
       " keeps the source's stream 1 (audio, truehd) converted to alac", "alac", true},
      {"opus.mkv", "-c:a libopus", "out.mov",
       " keeps the source's stream 1 (audio, opus) converted to aac", "aac", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " into " + c.output);
    const std::string source = dir / c.source, out = dir / c.output;
    shell(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
        "sine=sample_rate=48000 -t 3 -c:v libx264 -preset ultrafast " +
        std::string(c.sound) + " " + quoted(source));
    ASSERT_TRUE(fs::exists(source));
    fs::remove(out);
    // Two passes, where the file is opened after the first.
    const ProgramResult run = run_program(
        {tavrin_cli(), "stabilize", source, "-o", out, "--border", "crop", "--strict-streams"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(out + c.line + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("experimental"), std::string::npos) << run.err;
    EXPECT_EQ(sound_codec(out), std::string(c.codec) + "\n");
    if (c.exact) {
      EXPECT_EQ(sound_md5(out), sound_md5(source));
    }
    EXPECT_NEAR(sound_duration(out), 3, 0.05);
  }
}

}  // namespace
