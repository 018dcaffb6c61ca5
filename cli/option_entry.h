// One option of tavrin-cli as it is declared: its names, where its value
// goes, which commands take it, its help, its check (a range, a list of
// values, names for values, a folder) and the combinations it refuses, each
// with its line. The parser, the checks before a run and the plan are all
// built from these (cli/option_table.cpp holds them).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/run_options.h"

// The commands of tavrin-cli, as bits of a set.
enum CommandSet : unsigned {
  kStabilizeCommand = 1u << 0,
  kCameraCommand = 1u << 1,
  kMarkersCommand = 1u << 2,
  kTrackingCommands = kStabilizeCommand | kCameraCommand,
  kEveryCommand = kTrackingCommands | kMarkersCommand,
};

// Where an option's value goes: beside the run (the output folder), into
// the host's options for it (the files it writes) or into its plan (what
// the run does; the stages are chosen from it). A value of a type of its
// own is read from its text by the option's parser and says whether it is
// on().
using OptionField = std::variant<std::string HeadlessOptions::*, std::string RunOptions::*,
                                 int RunOptions::*, bool RunOptions::*, bool RunPlan::*,
                                 double RunPlan::*, Border RunPlan::*, RollingShutter RunPlan::*>;

// A combination that commands refuse, with the line that says why: the
// option (with `value`, when not null) alone, with the option `other` (with
// `other_value`, when not null) or without it. An option counts as given
// when it is on: a flag set, a value of its own type on().
struct OptionRefusal {
  enum class When { kAlone, kWith, kWithout };
  When when = When::kAlone;
  const char* value = nullptr;
  const char* other = nullptr;
  const char* other_value = nullptr;
  unsigned commands = kEveryCommand;
  const char* line = "";
};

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

  // Refusals, checked in the order of the table, those of an option alone
  // first: `value` of this option (null: any) on these commands; with the
  // option `other` (given as `other_value`); without it.
  OptionEntry& refused_on(unsigned on, const char* value, const char* line);
  OptionEntry& excludes(const char* other, const char* line, const char* value = nullptr,
                        unsigned on = kEveryCommand);
  OptionEntry& excludes_value(const char* other, const char* other_value, const char* line);
  OptionEntry& needs(const char* other, const char* line);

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
  std::vector<OptionRefusal> refusals;
};
