#include "tests/gui_e2e/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

std::string build_path(const std::string& relative) {
  return std::string(TAVRIN_BUILD_DIR) + "/" + relative;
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

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool wait_pid(pid_t pid, int& status, double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    sleep_s(0.05);
  }
  return false;
}

}  // namespace

XSession::XSession() : XSession(XOptions{}) {}

XSession::XSession(const XOptions& options) {
  std::string pattern = (fs::temp_directory_path() / "tavrin-x-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  const fs::path ready_file = dir_ / "ready", done_file = dir_ / "done";
  // The inner command starts the window manager and waits until it has
  // taken the display, reports the display, and waits until the test is
  // done.
  std::string inner;
  if (options.window_manager)
    inner =
        "openbox >/dev/null 2>&1 & wm=$!; for i in $(seq 1200); do "
        "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; "
        "sleep 0.1; done; ";
  inner += "echo \"$DISPLAY $XAUTHORITY\" > " + quote(ready_file.string()) + "; while [ ! -e " +
           quote(done_file.string()) + " ]; do sleep 0.1; done";
  if (options.window_manager) inner += "; kill $wm";
  std::string server = "-screen 0 " + options.screen;
  if (options.dpi > 0) server += " -dpi " + std::to_string(options.dpi);
  xvfb_run_ = fork();
  if (xvfb_run_ == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("xvfb-run", "xvfb-run", "-a", "-s", server.c_str(), "sh", "-c", inner.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Generous: on a busy machine the server and its window manager may take
  // a minute to come up.
  for (int i = 0; i < 2400 && !ready_; ++i) {
    std::istringstream line(slurp(ready_file));
    if (line >> display >> xauthority)
      ready_ = true;
    else
      sleep_s(0.05);
  }
}

XSession::~XSession() {
  std::ofstream(dir_ / "done").put('\n');
  int status = 0;
  if (xvfb_run_ > 0 && !wait_pid(xvfb_run_, status, 10)) {
    kill(-xvfb_run_, SIGKILL);
    waitpid(xvfb_run_, &status, 0);
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string XSession::run(const std::string& command) const {
  const std::string full = "DISPLAY=" + quote(display) + " XAUTHORITY=" + quote(xauthority) +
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
        run("xdotool search --onlyvisible --name " + quote(name_regex) + " 2>/dev/null"));
    std::string id;
    if (ids >> id) return id;
    sleep_s(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

bool XSession::window_gone(const std::string& name_regex, double timeout_s) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  do {
    if (run("xdotool search --onlyvisible --name " + quote(name_regex) + " 2>/dev/null").empty())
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
  run("import -window root " + quote(path));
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
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

bool Tavrin::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

std::string Tavrin::out() const { return slurp(cwd_ / ".tavrin.out"); }
std::string Tavrin::err() const { return slurp(cwd_ / ".tavrin.err"); }
