// tavrin-cli's invocations that must be refused before anything is opened
// or made: batches whose runs would write over an input or over each other,
// outputs the container or encoder cannot make, inputs named like a file of
// the run, and inputs that cannot be read, each with the one line that says
// why and the folder left exactly as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

// Every entry under the folder: a file's bytes, a link's target, "<dir>".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // The entries are keyed by path relative to the root in a sorted map, so two snapshots compare
  // equal whatever order the folder is walked in. Times and permissions are not recorded: a
  // difference means that a name, a file's bytes or a link's target changed.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // The link test has to come first, since is_directory() and reading the file both follow
    // links. Asked later, a link to a clip would be recorded as the clip's bytes, and a run that
    // replaced the link with a plain copy would go unnoticed.
    if (entry.is_symlink())
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      entries[name] = "<dir>";
    else
      entries[name] = read_file(entry.path());
  }
  return entries;
}

// A small shaky clip; copies of it stand in for every input.
void write_small_clip(const std::string& path) {
  ShakeOptions options;
  options.size = {160, 120};
  options.frames = 8;
  // ASSERT_TRUE returns from this helper only, which is why it returns void; the calling test goes
  // on with its next statement after a failed write, with the failure recorded.
  ASSERT_TRUE(write_clip(ShakenScene(options), path, lossless_fourcc(), 20));
}

// One command line and what it must print. The cases fill it by position, so the order of the
// fields is part of every table below: a case may stop after err, but one that needs setup and
// expects nothing on standard output has to pass "" for out first.
struct Refusal {
  const char* name;
  std::vector<std::string> files;  // copies of the clip, made before the run
  std::vector<std::string> args;   // after tavrin-cli, run in the folder
  std::string err = {}, out = {};  // the whole of each stream; @DIR@: the folder
  std::function<void(const TempDir&)> setup = nullptr;
};

// Builds a fresh folder for the case, runs the program inside it and compares three things: the
// exit status, the full text of both streams, and the folder's contents before and after. As the
// program runs in that folder, the relative paths in the arguments and in the expected messages
// refer to it.
void expect_refused(const Refusal& c, int status) {
  TempDir dir;
  write_small_clip(dir / "clip.avi");
  // clip.avi is there for every case, so a case with an empty file list can still name it.
  // copy_file throws when the target exists, so a case must list neither clip.avi nor the same
  // name twice.
  for (const std::string& file : c.files) {
    fs::create_directories(fs::path(dir / file).parent_path());
    fs::copy_file(dir / "clip.avi", dir / file);
  }
  // Setup runs after the copies, so it can link to them, and before the snapshot, so that what it
  // makes counts as the starting state and not as something the run left behind.
  if (c.setup) c.setup(dir);
  const auto before = snapshot(dir.path());
  std::vector<std::string> argv = c.args;
  argv.insert(argv.begin(), tavrin_cli());
  const ProgramResult run = run_program(argv, dir.path());
  EXPECT_EQ(run.status, status) << c.name << ": " << run.out << run.err;
  // Puts the temporary folder's path in place of each @DIR@, because that path is not known when
  // the tables are written. "@DIR@/out/o.failed.mp4" becomes the folder's path followed by
  // "/out/o.failed.mp4"; the 5 below is the length of the marker.
  const auto in_folder = [&](std::string text) {
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;)
      text.replace(at, 5, dir.path().string());
    return text;
  };
  // The streams are compared whole and not searched, so an extra warning or progress line fails
  // the case as well. Where a case leaves out at its default, standard output must stay empty.
  EXPECT_EQ(run.err, in_folder(c.err)) << c.name;
  EXPECT_EQ(run.out, in_folder(c.out)) << c.name;
  EXPECT_EQ(snapshot(dir.path()), before) << c.name << ": something was made or changed";
}

// A batch is checked as a whole before its first run. With "{stem}.stab.avi", y.avi maps to
// y.stab.avi, which is also the second input: the first run would destroy it before the second
// could read it. The same holds for files a run makes beside its output, such as the
// a.s.failed.mkv that belongs to a.s.mkv.
TEST(CliRefusals, BatchesThatWouldOverwriteAnInputOrEachOtherDoNotStart) {
  const Refusal cases[] = {
      {"the second batch over the outputs of the first",
       {"y.avi", "y.stab.avi"},
       {"stabilize", "y.avi", "y.stab.avi", "-o", "{stem}.stab.avi"},
       "tavrin-cli: the run of y.avi would write y.stab.avi, which is the input y.stab.avi, so no "
       "run starts\n"},
      {"an output that is a link to a later input",
       {"a.avi", "b.avi"},
       {"stabilize", "a.avi", "b.avi", "-o", "out/{stem}.mp4"},
       "tavrin-cli: the run of a.avi would write out/a.mp4, which is the input b.avi, so no run "
       "starts\n",
       "",
       [](const TempDir& d) {
         // The folder has to exist before the link can be put in it. The link's target carries the
         // temporary folder's path, as a bare "b.avi" would be looked up inside out/. The names
         // out/a.mp4 and b.avi differ, so this clash shows only when the link is followed.
         fs::create_directory(d / "out");
         fs::create_symlink(d / "b.avi", d / "out/a.mp4");
       }},
      {"two inputs of one stem",
       {"a/clip.avi", "b/clip.avi"},
       {"stabilize", "a/clip.avi", "b/clip.avi", "-o", "out/{stem}.mp4"},
       "tavrin-cli: the runs of a/clip.avi and b/clip.avi would both write out/clip.mp4, so no "
       "run starts\n"},
      {"an input listed twice",
       {"a.avi"},
       {"stabilize", "a.avi", "./a.avi", "-o", "{stem}.mp4"},
       "tavrin-cli: the runs of a.avi and ./a.avi would both write a.mp4, so no run starts\n"},
      {"a run's salvage over a later input",
       {"a.avi", "a.s.failed.mkv"},
       {"stabilize", "a.avi", "a.s.failed.mkv", "-o", "{stem}.s.mkv"},
       "tavrin-cli: the run of a.avi would write a.s.failed.mkv, which is the input "
       "a.s.failed.mkv, so no run starts\n"},
      {"one report folder for many files",
       {"a.avi", "b.avi"},
       {"stabilize", "a.avi", "b.avi", "-o", "{stem}.mp4", "--report", "report"},
       "tavrin-cli: the runs of a.avi and b.avi would both write report/motion.csv, so no run "
       "starts\n"},
      {"an unknown placeholder",
       {"a.avi", "b.avi"},
       {"stabilize", "a.avi", "b.avi", "-o", "out/{stem}-{foo}.mp4"},
       "tavrin-cli: unknown placeholder {foo} in out/{stem}-{foo}.mp4 (the known ones: {stem}, "
       "{name}, {dir})\n"},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

// Most of these outputs lie in new/, a folder that does not exist, so the snapshot in
// expect_refused also catches a run that creates the output's folder before it has checked the
// name, the codec and the encoder options.
TEST(CliRefusals, OutputsThatCannotBeMadeAreBadUsage) {
  const std::string webm =
      "tavrin-cli: -o new/out.webm: the file name must end in .mp4, .mkv, "
      ".mov or .avi\n";
  // The last case uses {name}, which keeps the input's extension: a.avi gives new/a.avi.webm, and
  // the message shows that expanded name instead of the pattern. It names the first input's
  // output, though b.avi's would be refused too.
  const Refusal cases[] = {
      {"webm", {}, {"stabilize", "clip.avi", "-o", "new/out.webm"}, webm},
      {"webm, marker run", {}, {"markers", "clip.avi", "-o", "new/out.webm"}, webm},
      {"webm, camera run", {}, {"camera", "--from", "clip.avi", "-o", "new/out.webm"}, webm},
      {"no extension",
       {},
       {"stabilize", "clip.avi", "-o", "new/out"},
       "tavrin-cli: -o new/out: the file name must end in .mp4, .mkv, .mov or .avi\n"},
      {"a preset the encoders lack",
       {},
       {"stabilize", "clip.avi", "-o", "new/out.mp4", "--preset", "bogus"},
       "tavrin-cli: --preset bogus: not a preset of the encoders (ultrafast, superfast, veryfast, "
       "faster, fast, medium, slow, slower, veryslow, placebo)\n"},
      {"a codec the container cannot hold",
       {},
       {"stabilize", "clip.avi", "-o", "new/out.mp4", "--codec", "ffv1"},
       "tavrin-cli: -o new/out.mp4: this container cannot hold ffv1\n"},
      // The AVI files are coded as the dialog's: a codec option would be
      // ignored.
      {"--codec into PIM1",
       {},
       {"stabilize", "clip.avi", "-o", "new/out.avi", "--codec", "h265"},
       "tavrin-cli: --codec h265 is for -o with .mp4, .mkv or .mov: -o new/out.avi is PIM1 "
       "(MPEG-1 in AVI), coded as the dialog codes them\n"},
      {"--codec without -o",
       {},
       {"stabilize", "clip.avi", "--codec", "ffv1"},
       "tavrin-cli: --codec ffv1 is for -o with .mp4, .mkv or .mov: without -o the run writes "
       "the dialog's AVI files, coded as the dialog codes them\n"},
      {"--crf without -o, camera run",
       {},
       {"camera", "--from", "clip.avi", "--crf", "30"},
       "tavrin-cli: --crf is for -o with .mp4, .mkv or .mov: without -o the run writes the "
       "dialog's AVI files, coded as the dialog codes them\n"},
      {"--preset into PIM1, marker run",
       {},
       {"markers", "clip.avi", "-o", "new/out.avi", "--preset", "slow"},
       "tavrin-cli: --preset is for -o with .mp4, .mkv or .mov: -o new/out.avi is PIM1 (MPEG-1 "
       "in AVI), coded as the dialog codes them\n"},
      {"a batch of which one output cannot be made",
       {"a.avi", "b.avi"},
       {"stabilize", "a.avi", "b.avi", "-o", "new/{name}.webm"},
       "tavrin-cli: -o new/a.avi.webm: the file name must end in .mp4, .mkv, .mov or .avi\n"},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

// Each value here would be acceptable with the right options (0.5 for --latency, 0.9 for
// --crop-ratio), so what is refused is the combination and not the number.
TEST(CliRefusals, CameraFollowOptionsOutOfPlaceAreBadUsage) {
  const Refusal cases[] = {
      {"--latency without --follow",
       {},
       {"camera", "--from", "clip.avi", "--latency", "0.5"},
       "tavrin-cli: --latency needs --follow\n"},
      {"--crop-ratio without --follow",
       {},
       {"camera", "--from", "clip.avi", "--crop-ratio", "0.9"},
       "tavrin-cli: --crop-ratio needs --follow\n"},
      {"--follow with a border",
       {},
       {"camera", "--from", "clip.avi", "--follow", "--border", "fill"},
       "tavrin-cli: --follow crops its own view, with no border; it takes no --border\n"},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

// --recover holds the view to its reference; --follow has none to hold.
TEST(CliRefusals, FollowTakesNoRecover) {
  // Both commands must give the same line, and the two cases put the flags in opposite order, so
  // the answer may not depend on which one is read first.
  const std::string line =
      "tavrin-cli: --follow plans its own path through frames that do not match a reference, so "
      "there is no reference for --recover to hold; it takes no --recover\n";
  const Refusal cases[] = {
      {"a file", {}, {"stabilize", "clip.avi", "--follow", "--recover", "-o", "x.mp4"}, line},
      {"a camera", {}, {"camera", "--from", "clip.avi", "--recover", "--follow"}, line},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

TEST(CliRefusals, NumbersOutOfRangeAndNotANumberAreBadUsage) {
  // These lines have no "tavrin-cli: " in front and end with the hint at --help, unlike the
  // refusals of the other tables. The value is repeated as it was typed: "-nan" and "NaN" keep
  // their sign and case.
  const auto line = [](const std::string& option, const std::string& value,
                       const std::string& range) {
    return option + ": Value " + value + " not in range " + range +
           "\nRun with --help for more information.\n";
  };
  // The bounds have to be spelled as the program prints them: six decimals for these two options,
  // whole numbers for --crf.
  const std::string ratio = "0.500000 to 1.000000", latency = "0.000000 to 10.000000";
  // Every ordered comparison with a NaN is false, so a check of the form "below the minimum or
  // above the maximum" lets it through. That is why nan is tried on each option beside the
  // infinities, which such a check does catch.
  const Refusal cases[] = {
      {"--crop-ratio nan",
       {},
       {"stabilize", "clip.avi", "--follow", "--crop-ratio", "nan", "-o", "x.mp4"},
       line("--crop-ratio", "nan", ratio)},
      {"--crop-ratio -nan",
       {},
       {"stabilize", "clip.avi", "--follow", "--crop-ratio", "-nan", "-o", "x.mp4"},
       line("--crop-ratio", "-nan", ratio)},
      {"--crop-ratio inf",
       {},
       {"stabilize", "clip.avi", "--follow", "--crop-ratio", "inf", "-o", "x.mp4"},
       line("--crop-ratio", "inf", ratio)},
      {"camera --crop-ratio NaN",
       {},
       {"camera", "--from", "clip.avi", "--follow", "--crop-ratio", "NaN", "-o", "x.mp4"},
       line("--crop-ratio", "NaN", ratio)},
      {"--latency nan",
       {},
       {"camera", "--from", "clip.avi", "--follow", "--latency", "nan", "-o", "x.mp4"},
       line("--latency", "nan", latency)},
      {"--latency -inf",
       {},
       {"camera", "--from", "clip.avi", "--follow", "--latency", "-inf", "-o", "x.mp4"},
       line("--latency", "-inf", latency)},
      {"--crf nan",
       {},
       {"stabilize", "clip.avi", "--crf", "nan", "-o", "x.mp4"},
       line("--crf", "nan", "0 to 51")},
      {"--crf inf",
       {},
       {"stabilize", "clip.avi", "--crf", "inf", "-o", "x.mp4"},
       line("--crf", "inf", "0 to 51")},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

TEST(CliRefusals, AReportThatCannotBeWrittenThereIsBadUsage) {
  // The reason is the system's own text for the error: "Not a directory" when a file stands where
  // a folder is needed, "Is a directory" when a folder stands where a file is to be written.
  const auto line = [](const std::string& dir, const std::string& why) {
    return "tavrin-cli: cannot write the report into " + dir + ": " + why + "\n";
  };
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before expect_refused takes its snapshot.
  const auto a_file = [](const TempDir& d) { std::ofstream(d / "notes.txt") << "notes"; };
  // keep.mp4 exists beforehand so that the snapshot would show an output emptied or replaced ahead
  // of the report check. In the batch, "{stem}.txt" gives a.txt and b.txt and only b.txt is
  // blocked; still the run of a.avi must not start, nor a folder a.txt appear.
  const Refusal cases[] = {
      {"a file of its name",
       {"keep.mp4"},
       {"stabilize", "clip.avi", "-o", "keep.mp4", "--report", "notes.txt"},
       line("notes.txt", "Not a directory"),
       "",
       a_file},
      {"inside a file",
       {"keep.mp4"},
       {"stabilize", "clip.avi", "-o", "keep.mp4", "--report", "notes.txt/report"},
       line("notes.txt/report", "Not a directory"),
       "",
       a_file},
      {"a folder named like one of its files, camera run",
       {},
       {"camera", "--from", "clip.avi", "--report", "report"},
       line("report", "Is a directory"),
       "",
       [](const TempDir& d) { fs::create_directories(d / "report/summary.json"); }},
      {"one run of a batch",
       {"a.avi", "b.avi"},
       {"stabilize", "a.avi", "b.avi", "-o", "{stem}.mp4", "--report", "{stem}.txt"},
       line("b.txt", "Not a directory"),
       "",
       [](const TempDir& d) { std::ofstream(d / "b.txt") << "notes"; }},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

// A folder that cannot be written in: read-only for a user, a read-only
// disk for root (whom permissions do not stop).
TEST(CliRefusals, AReportInAReadOnlyPlaceIsBadUsage) {
  // The steps of expect_refused are written out here because this test has to undo something after
  // the runs: the mount or the changed permissions.
  TempDir dir;
  write_small_clip(dir / "clip.avi");
  fs::create_directory(dir / "ro");
  std::string why = "Permission denied";
  if (geteuid() == 0) {
    // Mounting can be denied even to root, for instance in a container. GTEST_SKIP returns from
    // the test at once, which is fine here because nothing has been mounted yet.
    if (mount("tmpfs", (dir / "ro").c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
      GTEST_SKIP() << "no read-only tmpfs can be mounted here";
    why = "Read-only file system";
  } else {
    // Read and execute stay on so that snapshot() can still list the folder; only writing is taken
    // away.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  }
  const auto before = snapshot(dir.path());
  // The first path is a folder that exists but takes no files, the second one whose parents would
  // have to be made first. In both cases the message names the path as given, not the parent that
  // stopped it.
  for (const char* report : {"ro", "ro/new/report"}) {
    const ProgramResult run = run_program(
        {tavrin_cli(), "stabilize", "clip.avi", "-o", "x.mp4", "--report", report}, dir.path());
    // The checks in this loop are EXPECTs on purpose: an ASSERT would leave the test before the
    // unmount below.
    EXPECT_EQ(run.status, 2) << report << ": " << run.out;
    EXPECT_EQ(run.err, "tavrin-cli: cannot write the report into " + std::string(report) + ": " +
                           why + "\n");
    EXPECT_EQ(snapshot(dir.path()), before) << report;
  }
  // The unmount has to come before the permissions. While the read-only tmpfs covers ro, a change
  // of mode would reach the mounted file system and fail, and fs::permissions would throw.
  if (geteuid() == 0) umount((dir / "ro").c_str());
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST(CliRefusals, ARollingShutterReadoutOutOfRangeOrOutOfPlaceIsBadUsage) {
  const auto bad_value = [](const std::string& value) {
    return "--rolling-shutter: " + value +
           ": not auto, off or a readout from 0 to 1\nRun with --help for more information.\n";
  };
  // "0x1" is the least obvious value: C's strtod reads it as hexadecimal 1, which lies within 0 to
  // 1, yet it must be refused. "-0.1" and "1.01" lie just outside the two ends.
  std::vector<Refusal> cases;
  for (const char* value : {"nan", "inf", "-inf", "-0.1", "1.01", "1e9", "0x1", "fast", ""})
    cases.push_back(
        {value,
         {},
         {"stabilize", "clip.avi", "--follow", "-o", "out.mp4", "--rolling-shutter", value},
         bad_value(value)});
  // 0.5 is a valid readout, so this case and the next are refused for where the option stands. The
  // prefixes differ: here the program has understood the option and rejects the pairing, whereas
  // the marker run does not know the option at all and lists its value and name as left over.
  cases.push_back({"with --border crop",
                   {},
                   {"stabilize", "clip.avi", "--border", "crop", "--rolling-shutter", "0.5"},
                   "tavrin-cli: --rolling-shutter does not take --border crop\n"});
  cases.push_back({"markers",
                   {},
                   {"markers", "clip.avi", "--rolling-shutter", "0.5"},
                   "The following arguments were not expected: 0.5 --rolling-shutter\nRun with "
                   "--help for more information.\n"});
  for (const Refusal& c : cases) expect_refused(c, 2);
}

TEST(CliRefusals, AnInputThatIsAFileOfTheRunIsRefused) {
  // On standard output, and again on standard error, which says why the
  // status is 2.
  const auto refusal = [](const std::string& input, const std::string& output) {
    // The text is returned without a prefix because it is used twice in each case: as it stands
    // for standard output, and after "tavrin-cli: " for standard error.
    return "the input " + input + " is this run's output file " + output +
           ": the run would overwrite it, so it does not start\n";
  };
  // A relative link target is looked up from the link's own folder, so plain "clip.avi" works
  // here, where link and clip lie side by side.
  const auto link_to_clip = [](const TempDir& d) {
    fs::create_symlink("clip.avi", d / "link.mp4");
  };
  // The inputs are copies of the clip whatever their extension, so motion.svg holds a real video
  // and is refused for its name alone. Input and output may be spelled differently: with "--report
  // .", motion.svg meets ./motion.svg. The camera cases expect the input with its full path, hence
  // @DIR@, while the file and marker runs show it as typed.
  const Refusal cases[] = {
      {"named like the report's plot",
       {"motion.svg"},
       {"stabilize", "motion.svg", "-o", "x.mp4", "--report", "."},
       "tavrin-cli: " + refusal("motion.svg", "./motion.svg"),
       refusal("motion.svg", "./motion.svg")},
      {"named like the path plot of --follow",
       {"path.svg"},
       {"stabilize", "path.svg", "--follow", "-o", "x.mp4", "--report", "."},
       "tavrin-cli: " + refusal("path.svg", "./path.svg"),
       refusal("path.svg", "./path.svg")},
      {"inside the report folder",
       {"report/summary.json"},
       {"camera", "--from", "report/summary.json", "--report", "report"},
       "tavrin-cli: " + refusal("@DIR@/report/summary.json", "report/summary.json"),
       refusal("@DIR@/report/summary.json", "report/summary.json")},
      {"-o a link to the input",
       {},
       {"stabilize", "clip.avi", "-o", "link.mp4"},
       "tavrin-cli: " + refusal("clip.avi", "link.mp4"),
       refusal("clip.avi", "link.mp4"),
       link_to_clip},
      {"-o a link to the input, marker run",
       {},
       {"markers", "clip.avi", "-o", "link.mp4"},
       "tavrin-cli: " + refusal("clip.avi", "link.mp4"),
       refusal("clip.avi", "link.mp4"),
       link_to_clip},
      {"named like the salvage of -o",
       {"o.failed.mkv"},
       {"stabilize", "o.failed.mkv", "-o", "o.mkv"},
       "tavrin-cli: " + refusal("o.failed.mkv", "o.failed.mkv"),
       refusal("o.failed.mkv", "o.failed.mkv")},
      {"named like the salvage of -o, camera run",
       {"out/o.failed.mp4"},
       {"camera", "--from", "out/o.failed.mp4", "-o", "out/o.mp4"},
       "tavrin-cli: " + refusal("@DIR@/out/o.failed.mp4", "out/o.failed.mp4"),
       refusal("@DIR@/out/o.failed.mp4", "out/o.failed.mp4")},
      {"init.jpg beside -o",
       {"out/init.jpg"},
       {"markers", "out/init.jpg", "-o", "out/m.mp4"},
       "tavrin-cli: " + refusal("out/init.jpg", "init.jpg"),
       refusal("out/init.jpg", "init.jpg")},
  };
  for (const Refusal& c : cases) expect_refused(c, 2);
}

TEST(CliRefusals, AnUnreadableInputSaysWhy) {
  const auto line = [](const std::string& input, const std::string& why) {
    return "tavrin-cli: cannot read a video from " + input + ": " + why + "\n";
  };
  // make puts the unreadable input into a fresh folder, and does nothing for the missing one; why
  // is the end of the line the program must print for it.
  struct Case {
    const char* input;
    std::function<void(const TempDir&)> make;
    std::string why;
  } cases[] = {
      {"missing.avi", [](const TempDir&) {}, "No such file or directory"},
      {"folder.avi", [](const TempDir& d) { fs::create_directory(d / "folder.avi"); },
       "it is a folder"},
      {"empty.avi", [](const TempDir& d) { std::ofstream(d / "empty.avi"); }, "the file is empty"},
      {"notes.avi", [](const TempDir& d) { std::ofstream(d / "notes.avi") << "not a video"; },
       "not a video"},
      {"locked.avi",
       [](const TempDir& d) {
         // The clip is valid and complete before its permissions go, so the only thing wrong with
         // it is that it cannot be opened.
         write_small_clip(d / "locked.avi");
         fs::permissions(d / "locked.avi", fs::perms::none);
       },
       "Permission denied"},
  };
  // Alone, and second in a batch, which then writes nothing for the first.
  const std::vector<std::string> commands[] = {
      {"stabilize"}, {"markers"}, {"stabilize", "good.avi", "-o", "{stem}.s.mp4"}};
  for (const Case& c : cases) {
    if (std::string(c.input) == "locked.avi" && geteuid() == 0) continue;  // root reads it all
    // The arguments are taken by value because the program and the input are inserted into them
    // below; the list has to be unchanged for the next input.
    for (std::vector<std::string> args : commands) {
      TempDir dir;
      write_small_clip(dir / "good.avi");
      c.make(dir);
      const auto before = snapshot(dir.path());
      const std::string what = (args.size() > 1 ? "a batch, " : args[0] + " ") + c.input;
      args.insert(args.begin(), tavrin_cli());
      // The size is taken with the program already in front. {program, stabilize} has 2 entries,
      // so the input goes to index 2, the end. The batch has 5, so it goes to index 3, between
      // good.avi and -o, which makes it the second input.
      args.insert(args.begin() + (args.size() > 2 ? 3 : 2), c.input);
      const ProgramResult run = run_program(args, dir.path());
      EXPECT_EQ(run.status, 2) << what;
      EXPECT_EQ(run.err, line(c.input, c.why)) << what;
      // For the batch this also shows that good.avi, readable and first in line, was not run:
      // good.s.mp4 would be a new entry.
      EXPECT_EQ(snapshot(dir.path()), before) << what;
    }
  }
}

}  // namespace

namespace {

// A run whose AVI files cannot hold its frames (MPEG-1 codes at most
// 4095x4095, the camera's XVID 8191x8191) is refused before a frame is
// read, whatever the run; -o FILE.mp4 writes them.
TEST(CliRefusals, FramesLargerThanTheFilesHoldAreRefusedBeforeOneIsRead) {
  // Each clip breaks one limit in one direction: 4100 is wider than the 4095 of MPEG-1, and 8200
  // is taller than the 8191 of the camera's files. The other side is kept tiny so that the clips
  // stay cheap to write.
  const auto clips = [](const TempDir& d) {
    for (const auto& [name, size] :
         {std::pair<const char*, cv::Size>{"wide.avi", {4100, 32}}, {"tall.avi", {16, 8200}}}) {
      ShakeOptions options;
      options.size = size;
      options.frames = 10;
      ASSERT_TRUE(write_clip(ShakenScene(options), d / name, lossless_fourcc(), 20));
    }
  };
  // The expected line is put together from three parts: this start, the file or files that cannot
  // hold the frames, and the limit with its remedy. Without -o both AVI files are named; with -o
  // only that one.
  const std::string larger = "the frames of wide.avi are 4100x32, larger than ";
  const std::string mpeg1 =
      " can hold: MPEG-1 holds at most 4095x4095 (-o with .mp4, .mkv or .mov writes them), so "
      "the run does not start\n";
  const std::string both = "original.avi and adjusted.avi";
  // The line goes to standard output as the run's console line, and to
  // standard error as the one that explains the status.
  const auto refused = [&](const char* name, std::vector<std::string> args, std::string line) {
    // The line is used for both streams, prefixed on standard error only. No copies are asked for;
    // the clips setup writes the oversized inputs before the snapshot is taken.
    return Refusal{name, {}, std::move(args), "tavrin-cli: " + line, line, clips};
  };
  // The camera case needs tall.avi, since the 4100 pixels of wide.avi would fit within 8191. The
  // cases with rep and out/ also show that neither folder is made before the size is checked.
  const Refusal cases[] = {
      refused("the file run", {"stabilize", "wide.avi"}, larger + both + mpeg1),
      refused("the marker run", {"markers", "wide.avi"}, larger + both + mpeg1),
      refused("two passes", {"stabilize", "wide.avi", "--follow", "--report", "rep"},
              larger + both + mpeg1),
      refused("-o into PIM1", {"stabilize", "wide.avi", "-o", "out/wide.stab.avi"},
              larger + "out/wide.stab.avi" + mpeg1),
      refused("the camera's XVID", {"camera", "--from", "tall.avi"},
              "the frames of the camera are 16x8200, larger than " + both +
                  " can hold: MPEG-4 Part 2 holds at most 8191x8191 (-o with .mp4, .mkv or .mov "
                  "writes them), so the run does not start\n"),
  };
  for (const Refusal& c : cases) expect_refused(c, 2);

  // The counterpart to the refusals: the same wide.avi goes through when the output is an .mp4, so
  // it was the AVI format that stood in the way and not the clip.
  TempDir dir;
  clips(dir);
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", "wide.avi", "-o", "wide.stab.mp4"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The output is decoded to count its frames, which must be the 10 that were written into the
  // clip; the exit status alone would not show a frame dropped.
  EXPECT_EQ(read_all_frames(dir / "wide.stab.mp4").size(), 10u);
}

}  // namespace
