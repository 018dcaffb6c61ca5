#include "marker/marker_run.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "marker/find_markers.h"
#include "marker/tsr_matrix.h"

namespace {

constexpr int kEscapeKey = 27;

std::unique_ptr<FrameWriter> create_output(RunHost& host, const std::string& name, cv::Size size) {
  auto writer = host.create_writer({name, fourcc('P', 'I', 'M', '1'), 20.0, size, true});
  // A file that could not be made is said so; a source without a frame size
  // gives no frame either, and "end.." tells that.
  if (!writer->is_opened() && size.area() > 0)
    host.out() << "cannot create video file: " << name << std::endl;
  return writer;
}

bool has_four_markers(const std::vector<cv::Point>& markers) {
  return std::none_of(markers.begin(), markers.end(),
                      [](const cv::Point& p) { return p == cv::Point(0, 0); });
}

void draw_marker_dots(cv::Mat& frame, const std::vector<cv::Point>& markers) {
  for (const cv::Point& p : markers)
    cv::circle(frame, p, 3, cv::Scalar(0, 255, 0, 0), cv::FILLED, cv::LINE_8, 0);
}

}  // namespace

RunEnd marker_run(RunHost& host) {
  const auto path = host.choose_video_file();
  if (!path) return RunEnd::kCancelled;
  host.create_window("binary_marker");
  host.create_window("projector_marker");
  host.create_window("projector_adjust");

  auto video = host.open_video_file(*path);
  // The camera is a precondition of the run; its frames feed nothing.
  auto camera = host.open_camera();
  if (!camera || !camera->is_opened()) {
    host.err() << "Could not initialize capturing...\n";
    host.err().flush();
    return RunEnd::kUnreadable;
  }

  const cv::Size size = video->frame_size();
  auto original = create_output(host, "original.avi", size);
  auto adjusted = create_output(host, "adjusted.avi", size);

  bool started = false;
  std::vector<cv::Point> reference, current;
  cv::Mat frame, camera_frame;
  bool have_frame = video->is_opened() && video->read(frame);
  RunEnd end = have_frame ? RunEnd::kEndOfInput : RunEnd::kUnreadable;
  if (!have_frame) host.out() << "end.." << std::endl;

  while (have_frame) {
    const cv::Mat working = frame.clone();
    host.show_image("projector_marker", frame);

    if (!started) {
      host.out() << "please adjusted the image to be projected.....  press 'a'  to start"
                 << std::endl;
      const int key = host.wait_key(0);
      if (host.stop_pending()) {
        end = RunEnd::kEscape;
        break;
      }
      if ((key & 0xFF) == 'a') {
        host.out() << "start capture..." << std::endl;
        started = true;
      }
    }

    camera->read(camera_frame);

    // The reference is taken at the frame where 'a' was pressed, whichever
    // prompt that was.
    if (started && reference.empty()) {
      host.out() << "finding the 1st markers from the frame_camera" << std::endl;
      reference = find_markers(working, host.out());
      current = reference;
      host.save_image("init.jpg", working);
    } else {
      current = find_markers(working, host.out());
    }

    if (has_four_markers(current)) {
      draw_marker_dots(frame, current);
      host.show_image("projector_marker", frame);
      host.show_image("binary_marker", working);
      original->write(frame);

      if (reference.size() == 4 && current.size() == 4) {
        const cv::Mat correction = get_tsr_matrix(current, reference, host.out());
        cv::warpAffine(frame, frame, correction, frame.size(), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        adjusted->write(frame);
        host.show_image("projector_adjust", frame);
        if ((host.wait_key(10) & 0xFF) == kEscapeKey || host.stop_pending()) {
          end = RunEnd::kEscape;
          break;
        }
      }
    }

    have_frame = video->read(frame);
    if (!have_frame) host.out() << "end.." << std::endl;
  }

  original->release();
  adjusted->release();
  return end;
}
