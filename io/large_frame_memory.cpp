#include "io/large_frame_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "io/queue_depths.h"

void give_large_frames_back(cv::Size frame_size) {
#if defined(__GLIBC__)
  if (frame_bytes(frame_size) <= frame_bytes({1920, 1088})) return;
  // Below a 3840x2160 frame (25 MB), above its grey image (8 MB), which the
  // run keeps from frame to frame.
  constexpr int kThreshold = 16 << 20;
  mallopt(M_MMAP_THRESHOLD, kThreshold);
#else
  (void)frame_size;
#endif
}
