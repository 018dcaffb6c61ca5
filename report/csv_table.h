// A CSV file read row by row and field by field through its header's names,
// so that columns added later, or in another order, do no harm. A quoted
// field may hold commas and doubled quotes; blank lines are skipped.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

class CsvTable {
 public:
  // Reads the header; false with *error set when the file cannot be read or
  // lacks one of the `needed` columns.
  bool open(const std::string& path, const std::vector<std::string>& needed, std::string* error);
  // Whether the header names the column.
  bool has(const std::string& name) const { return columns_.count(name) > 0; }
  // The next row; false at the end of the file.
  bool next();
  // The field of a column named at open(), read as a number in the C
  // locale; false when it is missing or not wholly a number.
  bool number(const std::string& name, double& value) const;
  // The field as it stands; empty when the row is short of it.
  std::string text(const std::string& name) const;
  // Sets *error to name the current row as bad; false.
  bool bad_row(std::string* error) const;

 private:
  std::ifstream in_;
  std::map<std::string, size_t> columns_;
  std::vector<std::string> fields_;
  std::string path_;
  int line_number_ = 0;
};

// The fields of one CSV line.
std::vector<std::string> split_csv_line(const std::string& line);
