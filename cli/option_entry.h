// One option of tavrin-cli as it is declared: its names, where its value
// goes, which commands take it, its help and its check (a range, a list of
// values, names for values, a folder). The parser and the plan are built
// from these (cli/option_table.cpp holds them); the combinations refused are
// the plan's own (session/plan_rules.h), named by the options' long names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/run_options.h"
#include "session/plan_rules.h"

// The commands of tavrin-cli, as bits of a set: the kinds of run they start.
enum CommandSet : unsigned {
  kStabilizeCommand = kFileRuns,
  kCameraCommand = kCameraRuns,
  kMarkersCommand = kMarkerRuns,
  kTrackingCommands = kStabilizeCommand | kCameraCommand,
  kEveryCommand = kTrackingCommands | kMarkersCommand,
};

// Where an option's value goes: beside the run (the output folder), into
// the host's options for it (the files it writes) or into its plan (what
// the run does; the stages are chosen from it). A value of a type of its
// own is read from its text by the option's parser and says whether it is
// on().
using OptionField =
    std::variant<std::string HeadlessOptions::*, std::string RunOptions::*, int RunOptions::*,
                 bool RunOptions::*, bool RunPlan::*, double RunPlan::*, Border RunPlan::*,
                 RollingShutter RunPlan::*, std::string RunPlan::*>;

struct OptionEntry {
  OptionEntry(const char* names, OptionField field, unsigned commands, const char* help)
      : names(names), field(field), commands(commands), help(help) {}

  // The value a user would give, which the help ends with ("Example:
  // --crop-ratio 0.9").
  OptionEntry& example(const char* value);
  // The value's range, ends included; nan and inf fall outside every range.
  OptionEntry& range(double min, double max);
  // The only values taken.
  OptionEntry& one_of(std::vector<std::string> values);
  // The names the value is given by (any case), each for the field's value.
  template <typename T>
  OptionEntry& named(const std::vector<std::pair<std::string, T>>& names) {
    for (const auto& [name, value] : names) value_names.emplace_back(name, static_cast<int>(value));
    return *this;
  }
  // The text's parser, for a value of a type of its own; the line of a
  // text it does not take ends with `why_not`.
  template <typename T>
  OptionEntry& parsed_by(bool (*parse_text)(const std::string&, T&), const char* why_not) {
    const auto at = std::get<T RunPlan::*>(field);
    parse = [at, parse_text](const std::string& text, HeadlessOptions& options) {
      return parse_text(text, options.run.plan.*at);
    };
    not_taken = why_not;
    return *this;
  }
  // A folder that is there.
  OptionEntry& existing_folder();
  // Sets `flag` when the option is given at all, even at its default
  // value (an option that is then ignored is refused).
  OptionEntry& marks_given(bool RunOptions::*flag);
  // The default the help shows: the field's own, or this text.
  OptionEntry& shows_default();
  OptionEntry& shows_default(const char* text);

  // Its long name ("--output" of "-o,--output").
  std::string long_name() const;
  // The name its example is given with (the first: "-o").
  std::string first_name() const;
  bool is_flag() const;

  const char* names;
  OptionField field;
  unsigned commands;
  const char* help;
  const char* example_value = nullptr;
  std::optional<std::pair<double, double>> value_range;
  std::vector<std::string> values;
  std::vector<std::pair<std::string, int>> value_names;
  std::function<bool(const std::string&, HeadlessOptions&)> parse;
  const char* not_taken = nullptr;
  bool folder = false;
  bool RunOptions::*given = nullptr;
  bool default_of_field = false;
  const char* default_text = nullptr;
};
