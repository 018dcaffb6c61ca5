// The solver behind --follow's path keeps the program's own handler of
// Ctrl-C: a handler of its own in place during a solve would take the
// signal, and the run it was meant to stop would go on.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "stabilize/path/l1_path.h"

namespace {

void program_handler(int) {}

TEST(L1PathSignals, SolvingLeavesTheHandlerOfCtrlCInPlace) {
  struct sigaction ours {};
  ours.sa_handler = program_handler;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, &ours, &before), 0);

  // Another thread watches the handler while windows of a shaken path are
  // solved, one after another.
  std::atomic<bool> solving{true};
  std::atomic<int> replaced{0};
  std::thread watcher([&] {
    while (solving) {
      struct sigaction now {};
      sigaction(SIGINT, nullptr, &now);
      if (now.sa_handler != program_handler) ++replaced;
    }
  });
  PathOptions options;
  options.frame_size = {320, 180};
  options.crop_scale = 0.9;
  std::vector<cv::Matx23d> to_previous;
  for (int t = 0; t < 24; ++t)
    to_previous.push_back({1, 0, (t % 3) - 1.0, 0, 1, (t % 5) * 0.5 - 1.0});
  for (int i = 0; i < 50; ++i) {
    double violation = 0;
    ASSERT_EQ(plan_l1_window(to_previous, {}, options, violation).size(), to_previous.size());
  }
  solving = false;
  watcher.join();
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(replaced, 0) << "the solver put a handler of its own in place";
}

}  // namespace
