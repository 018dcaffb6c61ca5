/*
 * Turns CSV text into fields that are fetched by column name. open() maps each header name to its
 * position, next() loads one row into fields_, and number() and text() look that row up through
 * the map. So open() must succeed first, and next() must return true before a field is read.
 */
#include "report/csv_table.h"

#include <locale>
#include <sstream>

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character, so the second is skipped: "a
      // ""b"", c" becomes the single field a "b", c.
      if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

bool CsvTable::open(const std::string& path, const std::vector<std::string>& needed,
                    std::string* error) {
  in_.open(path);
  std::string header;
  if (!in_ || !std::getline(in_, header)) return fail(error, "cannot read " + path);
  const std::vector<std::string> names = split_csv_line(header);
  for (size_t k = 0; k < names.size(); ++k) columns_[names[k]] = k;
  for (const std::string& name : needed)
    if (!columns_.count(name)) return fail(error, path + " has no column " + name);
  path_ = path;
  return true;
}

bool CsvTable::next() {
  std::string line;
  while (std::getline(in_, line)) {
    ++line_number_;
    if (line.empty() || line == "\r") continue;
    fields_ = split_csv_line(line);
    return true;
  }
  return false;
}

bool CsvTable::number(const std::string& name, double& value) const {
  const size_t k = columns_.at(name);
  if (k >= fields_.size()) return false;
  std::istringstream field(fields_[k]);
  field.imbue(std::locale::classic());
  // The whole field must be used up: 12 with trailing blanks passes, 12 px fails, though value has
  // been overwritten by then.
  return static_cast<bool>(field >> value) && (field >> std::ws).eof();
}

std::string CsvTable::text(const std::string& name) const {
  const size_t k = columns_.at(name);
  return k < fields_.size() ? fields_[k] : std::string();
}

bool CsvTable::bad_row(std::string* error) const {
  // line_number_ counts the lines after the header, blank ones included, so adding 1 gives the
  // line in the file.
  return fail(error, path_ + ": bad row " + std::to_string(line_number_ + 1));
}
