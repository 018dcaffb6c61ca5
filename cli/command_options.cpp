#include "cli/command_options.h"

#include <map>
#include <type_traits>

#include "cli/option_table.h"

namespace {

// Where a field of the table is in the host's options.
std::string& value_of(HeadlessOptions& o, std::string HeadlessOptions::*field) { return o.*field; }
template <typename T>
T& value_of(HeadlessOptions& o, T RunOptions::*field) {
  return o.run.*field;
}
template <typename T>
T& value_of(HeadlessOptions& o, T RunPlan::*field) {
  return o.run.plan.*field;
}

// Whether a value given leaves its option on: a flag set, a value of a type
// of its own on() ("--rolling-shutter off" is no rolling shutter).
bool is_on(bool set) { return set; }
bool is_on(const RollingShutter& shutter) { return shutter.on(); }
template <typename T>
bool is_on(const T&) {
  return true;
}

// CLI::Range's description and line, with nan kept out: nan compares false
// with both ends, so CLI::Range takes it and the option counts as not given.
template <typename T>
CLI::Validator range_of(T min, T max) {
  const CLI::Range range(min, max);
  return CLI::Validator(
      [min, max](std::string& input) {
        T value{};
        if (CLI::detail::lexical_cast(input, value) && value >= min && value <= max)
          return std::string();
        return "Value " + input + " not in range " + std::to_string(min) + " to " +
               std::to_string(max);
      },
      range.get_description());
}

// The text a named value stands for once parsed ("crop": "2").
std::string parsed_text(const OptionEntry& entry, const char* value) {
  for (const auto& [name, number] : entry.value_names)
    if (name == value) return std::to_string(number);
  return value;
}

// The option by its value's type: a flag, a text its own parser reads, or a
// value CLI11 converts, within its range.
CLI::Option* add_to(CLI::App& parser, const OptionEntry& entry, HeadlessOptions& options) {
  std::string help = entry.help;
  if (entry.example_value)
    help += std::string(" Example: ") + entry.first_name() + " " + entry.example_value;
  return std::visit(
      [&](auto field) {
        auto& value = value_of(options, field);
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>) {
          return parser.add_flag(entry.names, value, help);
        } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
          return parser.add_option_function<std::string>(
              entry.names,
              [&entry, &options](const std::string& text) {
                if (!entry.parse(text, options))
                  throw CLI::ValidationError(entry.long_name(), text + ": " + entry.not_taken);
              },
              help);
        } else {
          CLI::Option* option = parser.add_option(entry.names, value, help);
          if constexpr (std::is_arithmetic_v<T>)
            if (entry.value_range)
              option->check(range_of(static_cast<T>(entry.value_range->first),
                                     static_cast<T>(entry.value_range->second)));
          return option;
        }
      },
      entry.field);
}

}  // namespace

CommandOptions::CommandOptions(CLI::App& parser, CommandSet command, HeadlessOptions& options)
    : command_(command), options_(options) {
  for (const OptionEntry& entry : option_table()) {
    if (!(entry.commands & command)) continue;
    CLI::Option* option = add_to(parser, entry, options);
    if (!entry.values.empty()) option->check(CLI::IsMember(entry.values));
    if (!entry.value_names.empty()) {
      const std::map<std::string, int> names(entry.value_names.begin(), entry.value_names.end());
      option->transform(CLI::CheckedTransformer(names, CLI::ignore_case));
    }
    if (entry.folder) option->check(CLI::ExistingDirectory);
    if (entry.given)
      option->each(
          [&options, flag = entry.given](const std::string&) { options.run.*flag = true; });
    if (entry.default_of_field) option->capture_default_str();
    if (entry.default_text) option->default_str(entry.default_text);
    bound_.push_back({&entry, option});
  }
}

bool CommandOptions::uses(const std::string& name, const char* value) const {
  for (const Bound& bound : bound_) {
    if (bound.entry->long_name() != name) continue;
    if (bound.option->count() == 0) return false;
    const bool on = std::visit([this](auto field) { return is_on(value_of(options_, field)); },
                               bound.entry->field);
    return on && (!value || bound.option->results().back() == parsed_text(*bound.entry, value));
  }
  return false;  // not an option of this command
}

std::string CommandOptions::first_refusal(bool alone) const {
  // An option counts as given once the parser saw it, even at its default.
  const GivenTerm given = [this](const PlanTerm& term) { return uses(term.option, term.value); };
  return ::first_refusal(command_, given, alone);
}

std::string CommandOptions::refused_value() const { return first_refusal(true); }
std::string CommandOptions::refused_combination() const { return first_refusal(false); }
