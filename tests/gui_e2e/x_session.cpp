#include "tests/gui_e2e/x_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

std::string build_path(const std::string& relative) {
  return std::string(TAVRIN_BUILD_DIR) + "/" + relative;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void sleep_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_pid(pid_t pid, int& status, double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    sleep_s(0.05);
  }
  return false;
}

// Ends a process we started: SIGTERM, then SIGKILL when it does not go.
void end_process(pid_t& pid, double timeout_s) {
  if (pid <= 0) return;
  int status = 0;
  kill(pid, SIGTERM);
  if (!wait_pid(pid, status, timeout_s)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

// An authority file whose one cookie holds for every display number (an
// entry of family FamilyWild with no address and no number), so it can be
// written before the server has chosen its number.
bool write_wildcard_cookie(const fs::path& path) {
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
  const auto field = [](const std::string& bytes) {
    return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())} +
           bytes;
  };
  const std::string entry =
      std::string("\xff\xff") + field("") + field("") + field("MIT-MAGIC-COOKIE-1") + field(cookie);
  std::ofstream out(path, std::ios::binary);
  out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  return static_cast<bool>(out);
}

// Starts a program in a process group of its own, standard input and output
// to /dev/null and standard error to `log`, with the display's variables
// set; `keep_fd` stays open in it.
pid_t start(const std::vector<std::string>& argv, const fs::path& log,
            const std::string& display = "", const std::string& xauthority = "", int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!xauthority.empty()) setenv("XAUTHORITY", xauthority.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep_fd) close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Reads the display number the server writes once it takes connections;
// "" when it gave none within the time (it failed, or it is too slow).
std::string read_display_number(int fd, double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  std::string number;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

}  // namespace

XSession::XSession() : XSession(XOptions{}) {}

XSession::XSession(const XOptions& options) {
  std::string pattern = (fs::temp_directory_path() / "tavrin-x-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  xauthority = (dir_ / "Xauthority").string();
  if (!write_wildcard_cookie(xauthority)) return;
  // The server chooses a free display number itself (-displayfd) and tells
  // it once it takes connections. xvfb-run -a is not used: servers started
  // at the same moment by tests run in parallel can pick the same number
  // (a server was seen running without its lock file and socket).
  // -noreset: a server resets when its last client leaves, and drops a
  // client still connecting then; without a window manager that is the
  // program, starting while the test's first xdotool call ends.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  std::vector<std::string> server = {"Xvfb",      "-displayfd", std::to_string(pipe_fds[1]),
                                     "-screen",   "0",          options.screen,
                                     "-nolisten", "tcp",        "-noreset",
                                     "-auth",     xauthority};
  if (options.dpi > 0) server.insert(server.end(), {"-dpi", std::to_string(options.dpi)});
  xvfb_ = start(server, dir_ / "xvfb.log", "", "", pipe_fds[1]);
  close(pipe_fds[1]);
  // Generous: on a busy machine the server may take a minute to come up.
  const std::string number = read_display_number(pipe_fds[0], 120);
  close(pipe_fds[0]);
  if (number.empty()) return;
  display = ":" + number;
  if (options.window_manager) {
    openbox_ = start({"openbox"}, dir_ / "openbox.log", display, xauthority);
    // Ready once it has taken the display.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") ==
           std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return;
      sleep_s(0.1);
    }
  }
  ready_ = true;
}

XSession::~XSession() {
  end_process(openbox_, 10);
  end_process(xvfb_, 30);
  if (::testing::Test::HasFailure())
    std::cerr << "display " << display << ", the server's log:\n"
              << slurp(dir_ / "xvfb.log") << "(end)\n";
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string XSession::run(const std::string& command) const {
  const std::string full = "DISPLAY=" + shell_quote(display) +
                           " XAUTHORITY=" + shell_quote(xauthority) +
                           " QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none " + command;
  std::string output;
  if (FILE* pipe = popen(full.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::string XSession::find_window(const std::string& name_regex, double timeout_s) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  do {
    std::istringstream ids(
        run("xdotool search --onlyvisible --name " + shell_quote(name_regex) + " 2>/dev/null"));
    std::string id;
    if (ids >> id) return id;
    sleep_s(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

bool XSession::window_gone(const std::string& name_regex, double timeout_s) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  do {
    if (run("xdotool search --onlyvisible --name " + shell_quote(name_regex) + " 2>/dev/null")
            .empty())
      return true;
    sleep_s(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

namespace {

// The X= and Y= lines of xdotool's --shell output; (-1,-1) without them.
cv::Point shell_point(const std::string& output) {
  std::istringstream shell(output);
  cv::Point p(-1, -1);
  std::string line;
  while (std::getline(shell, line)) {
    if (line.rfind("X=", 0) == 0) p.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) p.y = std::stoi(line.substr(2));
  }
  return p;
}

}  // namespace

cv::Point XSession::window_position(const std::string& window) const {
  return shell_point(run("xdotool getwindowgeometry --shell " + window));
}

cv::Rect XSession::window_rect(const std::string& window) const {
  // xwininfo, not xdotool: xdotool counts a reparenting manager's frame
  // offset twice.
  std::istringstream lines(run("xwininfo -id " + window + " 2>/dev/null"));
  cv::Rect r(-1, -1, -1, -1);
  std::string line;
  const auto value = [&line](const char* key, int& to) {
    const size_t at = line.find(key);
    if (at != std::string::npos) to = std::stoi(line.substr(at + std::strlen(key)));
  };
  while (std::getline(lines, line)) {
    value("Absolute upper-left X:", r.x);
    value("Absolute upper-left Y:", r.y);
    value("Width:", r.width);
    value("Height:", r.height);
  }
  return r;
}

cv::Rect XSession::window_frame(const std::string& window) const {
  const cv::Rect client = window_rect(window);
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  std::string extents = run("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
  const size_t equals = extents.find('=');
  if (equals == std::string::npos) return client;
  for (char& c : extents) c = c == ',' ? ' ' : c;
  std::istringstream numbers(extents.substr(equals + 1));
  int left = 0, right = 0, top = 0, bottom = 0;
  if (!(numbers >> left >> right >> top >> bottom)) return client;
  return {client.x - left, client.y - top, client.width + left + right,
          client.height + top + bottom};
}

cv::Point XSession::pointer() const { return shell_point(run("xdotool getmouselocation --shell")); }

void XSession::click(const std::string& window, cv::Point at, int button) const {
  // mousemove --sync waits for a motion, and there is none when the pointer
  // is already there (a second click on the same button): it would hang.
  const bool there = pointer() == window_position(window) + at;
  run(std::string("xdotool mousemove ") + (there ? "" : "--sync ") + "--window " + window + " " +
      std::to_string(at.x) + " " + std::to_string(at.y) + " click " + std::to_string(button));
}

void XSession::key(const std::string& window, const std::string& keys) const {
  run("xdotool windowfocus --sync " + window + " key --clearmodifiers " + keys);
}

void XSession::move_window(const std::string& window, int x, int y) const {
  // Not xdotool's --sync: under a window manager it can wait for ever for a
  // move that has already happened. The position is watched instead.
  const cv::Rect before = window_rect(window);
  run("xdotool windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y));
  for (int i = 0; i < 100 && window_rect(window) == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

cv::Mat XSession::screenshot(const std::string& save_as) const {
  const std::string path = save_as.empty() ? (dir_ / "screen.png").string() : save_as;
  run("import -window root " + shell_quote(path));
  return cv::imread(path, cv::IMREAD_COLOR);
}

Tavrin::Tavrin(const XSession& x, const fs::path& cwd, const Environment& env) : cwd_(cwd) {
  const std::string program = build_path("app/tavrin");
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((cwd / ".tavrin.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((cwd / ".tavrin.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("XAUTHORITY", x.xauthority.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No GL integration: the program draws nothing with GL, and the GL
    // drivers that plugin loads and unloads leave allocations the leak
    // checker of the sanitizer build cannot attribute.
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    setenv("HOME", cwd.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (cwd / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", cwd.c_str(), 1);
    // The camera is the one the test names, never one of the machine's.
    unsetenv("TAVRIN_CAMERA");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

Tavrin::~Tavrin() {
  const bool ran_to_the_end = !running();
  if (!ran_to_the_end) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  // A failed test shows what the program said, which tells a program that
  // never came up (no display, a crash) from one that did not behave.
  if (::testing::Test::HasFailure()) {
    std::cerr << "tavrin "
              << (ran_to_the_end ? "ended with " + std::to_string(status_) : "was killed")
              << "; its standard error:\n"
              << err() << "(end)\n";
  }
}

bool Tavrin::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    killed_ = WIFSIGNALED(status);
    pid_ = -1;
    return false;
  }
  return true;
}

int Tavrin::wait(double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (running()) {
    if (std::chrono::steady_clock::now() > end) return -1;
    sleep_s(0.05);
  }
  return status_;
}

void Tavrin::send(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

std::string Tavrin::out() const { return slurp(cwd_ / ".tavrin.out"); }
std::string Tavrin::err() const { return slurp(cwd_ / ".tavrin.err"); }
