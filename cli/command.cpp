#include "cli/command.h"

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

void add_output_dir_option(CLI::App& command, HeadlessOptions& options) {
  command
      .add_option("--output-dir", options.output_dir,
                  "where \"original.avi\" and \"adjusted.avi\" go (default: the current "
                  "directory)")
      ->check(CLI::ExistingDirectory);
}
