// view-error: how well a run held the view of a generated clip (see
// tools/view_error.h for what is measured and against which reference).
//   view-error TRUTH.csv REPORT [--summary]
// REPORT is the run's --report directory or its motion.csv. Prints a line
// per frame, then the references and the summary; exit 1 when a file cannot
// be read.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/view_error.h"

namespace {

// The rows tell written frames by their event; summary.json beside them
// counts what was written. When the two disagree, the run wrote events this
// measure does not take as it means them: say so rather than measure wrongly.
void warn_of_unknown_rows(const std::string& motion_csv, const ViewReport& report) {
  std::ifstream summary(std::filesystem::path(motion_csv).parent_path() / "summary.json");
  const std::string text((std::istreambuf_iterator<char>(summary)),
                         std::istreambuf_iterator<char>());
  const std::string key = "\"frames_written\":";
  const size_t at = text.find(key);
  if (at == std::string::npos) return;
  const long reported = std::strtol(text.c_str() + at + key.size(), nullptr, 10);
  const long counted = report.written;
  if (reported != counted)
    std::cerr << "view-error: summary.json says " << reported << " frames were written, the rows "
              << counted << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures how well a run held the reference view of a generated clip."};
  std::string truth_path, report_path;
  bool summary = false;
  app.add_option("TRUTH", truth_path, "truth of the clip (make-clip --truth)")->required();
  app.add_option("REPORT", report_path, "the run's --report directory, or its motion.csv")
      ->required();
  app.add_flag("--summary", summary, "only the references and the summary");
  CLI11_PARSE(app, argc, argv);

  ViewReport report;
  std::string error;
  if (!measure_view_files(truth_path, report_path, report, &error)) {
    std::cerr << "view-error: " << error << '\n';
    return 1;
  }
  print_view_report(report, !summary, std::cout);
  if (std::filesystem::is_directory(report_path))
    report_path = (std::filesystem::path(report_path) / "motion.csv").string();
  warn_of_unknown_rows(report_path, report);
  return 0;
}
