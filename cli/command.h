// A subcommand of tavrin-cli: its options are registered on the parser, and
// once parsing succeeded run() carries it out and gives the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <csignal>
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
// Runs a session of this kind through the host and gives tavrin-cli's exit
// status: as exit_status(), 128 + the signal after a stop by a signal (0 for
// Ctrl-C in the camera run), and 1 whenever a file could not be created or
// written, or a marker run found four markers in no frame. Says so when the
// input could not be read, and why.
int run_status(HeadlessHost& host, RunKind kind, const std::string& input);

// The input a name stands for: "-" is standard input.
std::string input_named(const std::string& name);
// Why a run of these options cannot read its input as it must: a pipe is
// read once, and --follow and --border crop read their input twice. Empty
// when nothing is in the way.
std::string read_once_problem(const HeadlessOptions& options);

// 0 when a video can be read from the input (a frame of it; a pipe is not
// read from); else says why not, as its run would, and gives the status the
// run would end with.
int unreadable_status(const std::string& input);

// True, with the line that says why, when -o and the codec options cannot
// make a file (see output_problem): the run is then bad usage.
bool refuse_output_options(const RunOptions& options);

// Says the line that refuses the options given, when there is one.
bool refuse(const std::string& line);

Command add_stabilize_command(CLI::App& app, HeadlessOptions& options);
Command add_markers_command(CLI::App& app, HeadlessOptions& options);
Command add_camera_command(CLI::App& app, HeadlessOptions& options);
