#include "cli/option_entry.h"

OptionEntry& OptionEntry::example(const char* value) {
  example_value = value;
  return *this;
}

OptionEntry& OptionEntry::range(double min, double max) {
  value_range = std::make_pair(min, max);
  return *this;
}

OptionEntry& OptionEntry::one_of(std::vector<std::string> taken) {
  values = std::move(taken);
  return *this;
}

OptionEntry& OptionEntry::existing_folder() {
  folder = true;
  return *this;
}

OptionEntry& OptionEntry::marks_given(bool RunOptions::*flag) {
  given = flag;
  return *this;
}

OptionEntry& OptionEntry::shows_default() {
  default_of_field = true;
  return *this;
}

OptionEntry& OptionEntry::shows_default(const char* text) {
  default_text = text;
  return *this;
}

OptionEntry& OptionEntry::refused_on(unsigned on, const char* value, const char* line) {
  refusals.push_back({OptionRefusal::When::kAlone, value, nullptr, nullptr, on, line});
  return *this;
}

OptionEntry& OptionEntry::excludes(const char* other, const char* line, const char* value,
                                   unsigned on) {
  refusals.push_back({OptionRefusal::When::kWith, value, other, nullptr, on, line});
  return *this;
}

OptionEntry& OptionEntry::excludes_value(const char* other, const char* other_value,
                                         const char* line) {
  refusals.push_back(
      {OptionRefusal::When::kWith, nullptr, other, other_value, kEveryCommand, line});
  return *this;
}

OptionEntry& OptionEntry::needs(const char* other, const char* line) {
  refusals.push_back({OptionRefusal::When::kWithout, nullptr, other, nullptr, kEveryCommand, line});
  return *this;
}

std::string OptionEntry::long_name() const {
  const std::string all = names;
  return all.substr(all.rfind(',') + 1);
}

std::string OptionEntry::first_name() const {
  const std::string all = names;
  return all.substr(0, all.find(','));
}

bool OptionEntry::is_flag() const {
  return std::holds_alternative<bool RunOptions::*>(field) ||
         std::holds_alternative<bool RunPlan::*>(field);
}
