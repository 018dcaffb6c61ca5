// Starts a real program of ours and collects what it printed and how it
// ended.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Starts argv[0] (a path) with its arguments in the directory cwd, with the
// extra environment variables set (an empty value unsets one), standard
// input closed.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::map<std::string, std::string>& env = {});
  void send_signal(int signal) const;
  // Waits for the end and collects what it printed.
  ProgramResult wait();

 private:
  int pid_;
  std::filesystem::path out_file_, err_file_;
};

// Starts the program and waits for its end.
ProgramResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::map<std::string, std::string>& env = {});

// The path of tavrin-cli in the build tree.
std::string tavrin_cli();

std::string read_file(const std::filesystem::path& path);

// What a shell command (ffmpeg, ffprobe) prints on its standard output.
std::string shell_output(const std::string& command);
// A path in single quotes, for such a command.
std::string shell_quoted(const std::filesystem::path& path);
