// The options of the table that one command takes, added to its parser in
// the table's order, each with its check; after parsing, the line that
// refuses what was given, from the plan's rules (session/plan_rules.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/option_entry.h"

class CommandOptions {
 public:
  // The values go into `options`, which outlives the parser.
  CommandOptions(CLI::App& parser, CommandSet command, HeadlessOptions& options);

  // A value given that this command does not take (--border crop on a
  // camera), as the line that refuses it; empty when there is none.
  std::string refused_value() const;
  // Options given together that do not go together, or one given without
  // the option it needs, as the line that refuses them; empty when none.
  std::string refused_combination() const;

 private:
  struct Bound {
    const OptionEntry* entry;
    CLI::Option* option;
  };
  // The option of this long name was given (a flag: set), with this value
  // when one is named.
  bool uses(const std::string& name, const char* value) const;
  std::string first_refusal(bool alone) const;

  CommandSet command_;
  HeadlessOptions& options_;
  std::vector<Bound> bound_;
};
