// tavrin-cli on noisy footage that cuts once: noise and moving parts leave
// few corners agreeing from frame to frame, but only the real cut starts a
// new shot, under --follow (file and camera) and --precise.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"

namespace {

constexpr int kCut = 300;

// FFmpeg's moving test picture under strong grain for kCut frames, then
// its older test picture under the same grain: lossless, so that
// what the run reads is the grain as FFmpeg made it.
std::string noisy_clip_that_cuts(const TempDir& dir) {
  const std::string clip = dir / "noisy.mkv";
  shell(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i "
      "testsrc=size=320x240:rate=30 -filter_complex '[0]trim=end_frame=" +
      std::to_string(kCut) +
      "[a];[1]trim=end_frame=60,setpts=PTS-STARTPTS[b];[a][b]concat=n=2,"
      "noise=alls=60:allf=t+u' -c:v ffv1 " +
      clip);
  return clip;
}

// The console lines that speak of a cut.
std::string cut_lines(const std::string& out) {
  std::istringstream lines(out);
  std::string line, cuts;
  while (std::getline(lines, line))
    if (line.find("cut") != std::string::npos) cuts += line + "\n";
  return cuts;
}

TEST(CliCuts, NoiseStartsNoShotAndTheRealCutIsFoundAtItsFrame) {
  TempDir dir;
  const std::string clip = noisy_clip_that_cuts(dir);
  ASSERT_TRUE(std::filesystem::exists(clip));
  const std::string at = std::to_string(kCut);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string cut;
  } runs[] = {
      {"stabilize --follow",
       {"stabilize", clip, "--follow"},
       "frame " + at + ": a cut, a new shot starts\n"},
      {"camera --follow",
       {"camera", "--from", clip, "--follow"},
       "frame " + at + ": a cut, a new shot starts\n"},
      {"stabilize --precise",
       {"stabilize", clip, "--precise"},
       "frame " + at + " does not match the reference (a cut?): it is the new reference\n"},
  };
  for (const auto& run : runs) {
    std::vector<std::string> argv = {tavrin_cli()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    argv.insert(argv.end(), {"-o", dir / "out.mkv"});
    const ProgramResult result = run_program(argv, dir.path());
    SCOPED_TRACE(run.what);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(cut_lines(result.out), run.cut);
  }
}

}  // namespace
