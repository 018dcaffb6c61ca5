#include "cli/command.h"

#include <iostream>

#include "cli/console_stream.h"
#include "io/file_problems.h"
#include "io/video_source.h"

int exit_status(RunEnd end) {
  switch (end) {
    case RunEnd::kEndOfInput: return 0;
    case RunEnd::kEscape: return kExitInterrupted;
    case RunEnd::kFailure: return kExitFailure;
    case RunEnd::kUnreadable:
    case RunEnd::kRefused:
    case RunEnd::kCancelled: return kExitUsage;
  }
  return kExitFailure;
}

namespace {

// Says why no video could be read from the input; the exit status.
int refuse_unreadable(const std::string& input, const SourceFailure& failure) {
  if (failure.resources) {
    // The input may well be a video: the process lacked what reading it
    // takes, which is a failure of the run, not bad usage.
    std::cerr << "tavrin-cli: cannot read " << input << ": " << failure.why << "\n";
    return kExitFailure;
  }
  std::cerr << "tavrin-cli: cannot read a video from " << input << ": "
            << (failure.why.empty() ? why_unreadable(input) : failure.why) << "\n";
  return kExitUsage;
}

}  // namespace

int run_status(HeadlessHost& host, RunKind kind, const std::string& input) {
  const RunEnd end = host.run(kind);
  int status = exit_status(end);
  if (end == RunEnd::kUnreadable && kind != RunKind::kCamera)
    status = refuse_unreadable(input, host.source_failure());
  // A marker run that reached the end without one frame of four markers
  // wrote nothing: no success either.
  std::vector<std::string> end_lines = host.end_lines();
  if (kind == RunKind::kMarker && end == RunEnd::kEndOfInput && !host.made_files()) {
    end_lines.push_back("no frame of " + input +
                        " showed all four markers, so no video was written");
    console_stream() << end_lines.back() << std::endl;
    status = kExitFailure;
  }
  if (end == RunEnd::kEscape) {
    // Ended by a signal: 128 + its number. Ctrl-C is the camera run's
    // normal end.
    const int signal = HeadlessHost::stop_signal();
    status = kind == RunKind::kCamera && signal == SIGINT ? 0 : 128 + signal;
  }
  // A file that could not be made or written is no success, whatever the
  // run did.
  if (host.outputs_incomplete() && (status == 0 || status > kExitUsage)) status = kExitFailure;
  // What explains the status reaches the terminal also when the console
  // lines go to a file.
  if (status != 0)
    for (const std::string& line : end_lines) say_on_stderr(line);
  return status;
}

std::string input_named(const std::string& name) { return name == "-" ? "/dev/stdin" : name; }

std::string read_once_problem(const HeadlessOptions& options) {
  const char* twice = second_pass_option(options.run.plan);
  if (!twice || !is_read_once(options.input)) return {};
  return std::string(twice) + " reads its input twice, so it needs a file: " + options.input +
         " is a pipe, which gives its bytes once";
}

int unreadable_status(const std::string& input) {
  // A pipe's frames come once: they are left for its run.
  if (is_read_once(input)) return 0;
  const std::unique_ptr<FrameSource> source = open_video_file_source(input);
  cv::Mat frame;
  if (source->is_opened() && source->read(frame)) return 0;
  return refuse_unreadable(input, source->open_failure());
}

bool refuse_output_options(const RunOptions& options) { return refuse(output_problem(options)); }

bool refuse(const std::string& line) {
  if (!line.empty()) std::cerr << "tavrin-cli: " << line << "\n";
  return !line.empty();
}
