// Frames larger than 1920x1088 (25 MB each at 3840x2160) are given back to
// the system as soon as they are freed. glibc's malloc raises its mmap
// threshold to the size of every large block freed, so after the first few
// frames each one came from the heap and the freed ones stayed resident in
// the heaps of the reader, the run and the encoder threads: 30 to 60 MB more
// at 3840x2160. With a fixed threshold below the frame size every frame is
// its own mapping, at a few per cent of speed at that size. Smaller frames
// keep the dynamic threshold, which is faster for them (the MPEG-1 encoder's
// 25 MB packet buffer at 1920x1080 would be mapped anew every frame).
#pragma once

#include <opencv2/core.hpp>

void give_large_frames_back(cv::Size frame_size);
