// videostab-peer: a peer for bench/follow_compare, not part of Tavrin:
// OpenCV's own two-pass video stabilizer (cv::videostab::TwoPassStabilizer)
// as the library ships it, with a similarity motion model and either its
// Gaussian motion filter or its L1-optimal path (which needs OpenCV built
// with Clp; without it the run says so and fails). Writes FFV1.
//   videostab-peer INPUT OUTPUT.avi [--filter gauss|l1] [--radius R] [--trim T]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <opencv2/videoio.hpp>
#include <opencv2/videostab.hpp>
#include <string>

namespace vs = cv::videostab;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: videostab-peer INPUT OUTPUT.avi [--filter gauss|l1] [--radius R] "
                 "[--trim T]\n");
    return 2;
  }
  const std::string input = argv[1], output = argv[2];
  std::string filter = "gauss";
  int radius = 15;
  float trim = 0.1f;
  for (int k = 3; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--filter"))
      filter = argv[k + 1];
    else if (!std::strcmp(argv[k], "--radius"))
      radius = std::atoi(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--trim"))
      trim = static_cast<float>(std::atof(argv[k + 1]));
  }
  try {
    auto source = cv::makePtr<vs::VideoFileSource>(input);
    const cv::Size size(source->width(), source->height());
    const double fps = source->fps();
    auto estimator = cv::makePtr<vs::KeypointBasedMotionEstimator>(
        cv::makePtr<vs::MotionEstimatorRansacL2>(vs::MM_SIMILARITY));
    vs::TwoPassStabilizer stabilizer;
    stabilizer.setFrameSource(source);
    stabilizer.setMotionEstimator(estimator);
    stabilizer.setRadius(radius);
    stabilizer.setTrimRatio(trim);
    if (filter == "l1") {
      auto lp = cv::makePtr<vs::LpMotionStabilizer>(vs::MM_SIMILARITY);
      lp->setFrameSize(size);
      lp->setTrimRatio(trim);
      stabilizer.setMotionStabilizer(lp);
    } else {
      stabilizer.setMotionStabilizer(cv::makePtr<vs::GaussianMotionFilter>(radius));
    }
    cv::VideoWriter writer;
    for (cv::Mat frame = stabilizer.nextFrame(); !frame.empty(); frame = stabilizer.nextFrame()) {
      if (!writer.isOpened() &&
          !writer.open(output, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps, frame.size())) {
        std::fprintf(stderr, "videostab-peer: cannot write %s\n", output.c_str());
        return 1;
      }
      writer.write(frame);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "videostab-peer: %s\n", e.what());
    return 1;
  }
  return 0;
}
