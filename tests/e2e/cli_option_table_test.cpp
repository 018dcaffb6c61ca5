// The options table against the real tavrin-cli: each option of the
// tracking runs alone and every pair of them, also with the options they
// need, on a small clip, for each command that takes them, and each rule of
// the plan that takes more options to meet.
// What the plan's rules refuse ends with status 2, one of their lines and
// nothing made; everything else runs to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli/option_table.h"
#include "session/plan_rules.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

// An option as given: its name and, unless it is a flag, its value.
struct Given {
  const OptionEntry* entry;
  std::string value;
};

// The option given, with this value (null: a flag, its first named value or
// its example).
Given given(const OptionEntry& entry, const char* value) {
  if (value) return {&entry, value};
  if (entry.is_flag()) return {&entry, ""};
  if (!entry.value_names.empty()) return {&entry, entry.value_names.front().first};
  EXPECT_NE(entry.example_value, nullptr) << entry.long_name() << " needs an example to test";
  return {&entry, entry.example_value ? entry.example_value : ""};
}

const OptionEntry& option_named(const std::string& name) {
  for (const OptionEntry& entry : option_table())
    if (entry.long_name() == name) return entry;
  ADD_FAILURE() << "no option " << name;
  return option_table().front();
}

// Every way the command takes each option that the marker run does not: a
// flag, each of its named values, or its example.
std::vector<Given> tracking_options(CommandSet command) {
  std::vector<Given> all;
  for (const OptionEntry& entry : option_table()) {
    if (!(entry.commands & command) || (entry.commands & kMarkersCommand)) continue;
    if (entry.value_names.empty()) all.push_back(given(entry, nullptr));
    for (const auto& [name, value] : entry.value_names) all.push_back({&entry, name.c_str()});
  }
  return all;
}

// The options with those they need beside them (--crop-ratio: --follow).
std::vector<Given> with_needs(std::vector<Given> args, const PlanRule* but = nullptr) {
  for (size_t i = 0; i < args.size(); ++i)
    for (const PlanRule& need : plan_rules()) {
      if (need.when != PlanRule::When::kWithout || &need == but ||
          args[i].entry->long_name() != need.term.option)
        continue;
      const OptionEntry& other = option_named(need.other.option);
      if (std::none_of(args.begin(), args.end(), [&](const Given& g) { return g.entry == &other; }))
        args.push_back(given(other, nullptr));
    }
  return args;
}

// The options that meet the rule, with those they need (--rolling-shutter
// with --border fill needs --follow too).
std::vector<Given> meeting(const PlanRule& rule) {
  std::vector<Given> args = {given(option_named(rule.term.option), rule.term.value)};
  if (rule.when == PlanRule::When::kWith)
    args.push_back(given(option_named(rule.other.option), rule.other.value));
  return with_needs(args, &rule);
}

bool gives(const std::vector<Given>& args, const PlanTerm& term) {
  return std::any_of(args.begin(), args.end(), [&](const Given& g) {
    return g.entry->long_name() == term.option && (!term.value || g.value == term.value);
  });
}

// The rules these options meet on the command.
std::vector<const PlanRule*> refusals_met(const std::vector<Given>& args, CommandSet command) {
  std::vector<const PlanRule*> met;
  for (const PlanRule& rule : plan_rules()) {
    if (!(rule.kinds & command) || !gives(args, rule.term)) continue;
    using When = PlanRule::When;
    if (rule.when == When::kAlone || (rule.when == When::kWith && gives(args, rule.other)) ||
        (rule.when == When::kWithout && !gives(args, rule.other)))
      met.push_back(&rule);
  }
  return met;
}

TEST(CliOptionTable, EveryRefusalIsRefusedAndEveryOtherPairRuns) {
  TempDir clips;
  ShakeOptions shake;
  shake.size = {160, 120};
  shake.frames = 8;
  ASSERT_TRUE(write_clip(ShakenScene(shake), clips / "clip.avi", lossless_fourcc(), 20));

  std::set<const PlanRule*> refused;
  const std::pair<CommandSet, std::vector<std::string>> commands[] = {
      {kStabilizeCommand, {"stabilize", "clip.avi"}},
      {kCameraCommand, {"camera", "--from", "clip.avi"}}};
  for (const auto& [command, start] : commands) {
    const auto check = [&, command = command, start = start](const std::vector<Given>& args) {
      std::vector<std::string> argv = start;
      argv.insert(argv.begin(), tavrin_cli());
      std::string what = start.front();
      for (const Given& g : args) {
        argv.push_back(g.entry->long_name());
        if (!g.value.empty()) argv.push_back(g.value);
        what += " " + g.entry->long_name() + (g.value.empty() ? "" : " " + g.value);
      }
      TempDir dir;
      fs::copy_file(clips / "clip.avi", dir / "clip.avi");
      const ProgramResult run = run_program(argv, dir.path());
      const std::vector<const PlanRule*> met = refusals_met(args, command);
      if (met.empty()) {
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        return;
      }
      EXPECT_EQ(run.status, 2) << what;
      EXPECT_EQ(run.out, "") << what;
      const auto said = std::find_if(met.begin(), met.end(), [&](const PlanRule* r) {
        return run.err == "tavrin-cli: " + std::string(r->line) + "\n";
      });
      EXPECT_NE(said, met.end()) << what << " said: " << run.err;
      if (said != met.end()) refused.insert(*said);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
          << what << ": something was made";
    };
    const std::vector<Given> options = tracking_options(command);
    for (size_t i = 0; i < options.size(); ++i) {
      check({options[i]});
      for (size_t j = i + 1; j < options.size(); ++j)
        if (options[i].entry != options[j].entry) {
          const std::vector<Given> pair = {options[i], options[j]}, needed = with_needs(pair);
          check(pair);
          if (needed.size() > pair.size()) check(needed);
        }
    }
    // A refusal that takes more than two options to meet.
    for (const PlanRule& rule : plan_rules())
      if ((option_named(rule.term.option).commands & command) && (rule.kinds & command) &&
          !refused.count(&rule))
        check(meeting(rule));
  }
  // Each rule of the plan was met and said.
  for (const PlanRule& rule : plan_rules())
    EXPECT_TRUE(refused.count(&rule)) << rule.term.option << ": " << rule.line;
}

}  // namespace
