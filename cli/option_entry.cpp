/*
 * Fills in an option's declaration through setters that return the entry itself, so that calls
 * chain, and answers questions about its names and kind.
 */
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

// With no comma, rfind gives npos and npos + 1 wraps to 0, so a lone name comes back whole; in
// "-o,--output" the comma is at 2 and the text from 3 on is taken.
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
