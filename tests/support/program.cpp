/*
 * Runs a child process by fork and exec, its output going to two files in its working directory,
 * which wait() reads and deletes once the child has ended. With files instead of pipes, a child
 * that prints a lot does not block on a parent that is not reading. The file names are fixed, so
 * programs running at the same time need different directories.
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const fs::path& cwd,
                               const std::map<std::string, std::string>& env)
    : out_file_(cwd / ".program.out"), err_file_(cwd / ".program.err") {
  pid_ = fork();
  if (pid_ == 0) {
    // The output paths already contain cwd and are opened after this change of directory, so cwd
    // must be absolute.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited from
    // the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
}

void StartedProgram::send_signal(int signal) const { kill(pid_, signal); }

ProgramResult StartedProgram::wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  ProgramResult result;
  // A child ended by SIGTERM (15) gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_file_);
  result.err = read_file(err_file_);
  fs::remove(out_file_);
  fs::remove(err_file_);
  return result;
}

ProgramResult run_program(const std::vector<std::string>& argv, const fs::path& cwd,
                          const std::map<std::string, std::string>& env) {
  return StartedProgram(argv, cwd, env).wait();
}

std::string tavrin_cli() { return std::string(TAVRIN_BUILD_DIR) + "/cli/tavrin-cli"; }
