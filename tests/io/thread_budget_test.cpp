// The thread budget: without a limit OpenCV's pool gets the cores the I/O
// threads leave; under one, what every pool may start stays within what the
// process may start, each pool keeping at least its calling thread.
#include "io/thread_budget.h"

#include <gtest/gtest.h>

namespace {

TEST(ThreadBudget, SharesOutNoMoreThreadsThanMayBeStarted) {
  const ThreadShares free = share_threads({16, -1});
  EXPECT_EQ(free.opencv, 13);
  EXPECT_EQ(free.codec, 0);  // FFmpeg's own choice
  EXPECT_TRUE(free.overlap_io);

  for (int cores : {1, 4, 16, 64})
    for (int startable = 0; startable <= 80; ++startable) {
      const ThreadShares shares = share_threads({cores, startable});
      EXPECT_GE(shares.opencv, 1);
      EXPECT_GE(shares.codec, 1);
      // The reader and two encoders; a decoder and two encoders of n threads
      // that may start n + 1; OpenCV's pool of n starts n - 1.
      const int started = (shares.overlap_io ? 3 : 0) + 3 * (shares.codec + 1) + shares.opencv - 1;
      if (startable >= 16) {
        EXPECT_LE(started, startable) << cores << " cores, " << startable;
      }
      if (startable >= 40) {
        EXPECT_TRUE(shares.overlap_io) << startable;
      }
    }
}

}  // namespace
