// copy_through_bench IN OUT_DIR: the floor of a run's video I/O. Reads every
// frame of IN and writes it to two PIM1 writers ("original.avi" and
// "adjusted.avi" in OUT_DIR, 20 fps, the capture's frame size), one frame
// after another on one thread, and nothing else. bench/run times it.
#include <cstdio>

#include "io/avi_writer.h"
#include "io/video_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_through_bench IN OUT_DIR\n");
    return 2;
  }
  auto source = open_video_file_source(argv[1]);
  if (!source->is_opened()) {
    std::fprintf(stderr, "copy_through_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  const cv::Size size = source->frame_size();
  const int pim1 = fourcc('P', 'I', 'M', '1');
  auto original = create_avi_writer(argv[2], {"original.avi", pim1, 20.0, size, true});
  auto adjusted = create_avi_writer(argv[2], {"adjusted.avi", pim1, 20.0, size, true});
  if (!original->is_opened() || !adjusted->is_opened()) {
    std::fprintf(stderr, "copy_through_bench: cannot create the files in %s\n", argv[2]);
    return 1;
  }
  cv::Mat frame;
  long frames = 0;
  while (source->read(frame)) {
    original->write(frame);
    adjusted->write(frame);
    ++frames;
  }
  original->release();
  adjusted->release();
  std::printf("%ld frames\n", frames);
  return frames > 0 ? 0 : 1;
}
