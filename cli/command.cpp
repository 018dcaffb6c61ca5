#include "cli/command.h"

#include <iostream>

int exit_status(RunEnd end) {
  switch (end) {
    case RunEnd::kEndOfInput: return 0;
    case RunEnd::kEscape: return kExitInterrupted;
    case RunEnd::kFailure: return kExitFailure;
    case RunEnd::kUnreadable:
    case RunEnd::kCancelled: return kExitUsage;
  }
  return kExitFailure;
}

int file_run_status(RunEnd end, const std::string& input) {
  if (end == RunEnd::kUnreadable)
    std::cerr << "tavrin-cli: cannot read a video from " << input << "\n";
  return exit_status(end);
}

void add_output_dir_option(CLI::App& command, HeadlessOptions& options) {
  command
      .add_option("--output-dir", options.output_dir,
                  "where \"original.avi\" and \"adjusted.avi\" go (default: the current "
                  "directory)")
      ->check(CLI::ExistingDirectory);
}
