// A subcommand of tavrin-cli: its options are registered on the parser, and
// once parsing succeeded run() carries it out and gives the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "cli/headless_host.h"

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct Command {
  CLI::App* parser;
  std::function<int()> run;
};

// The exit status of a run's end.
int exit_status(RunEnd end);
// The same for a run over an input file, saying so when it could not be read.
int file_run_status(RunEnd end, const std::string& input);

// Shared by the subcommands that write files: --output-dir.
void add_output_dir_option(CLI::App& command, HeadlessOptions& options);

Command add_stabilize_command(CLI::App& app, HeadlessOptions& options);
Command add_markers_command(CLI::App& app, HeadlessOptions& options);
Command add_camera_command(CLI::App& app, HeadlessOptions& options);
