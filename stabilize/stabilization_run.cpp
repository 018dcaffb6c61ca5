#include "stabilize/stabilization_run.h"

#include "stabilize/frame_cycle.h"

namespace {

struct RunKind {
  CyclePolicy policy;
  int fourcc;
};

std::unique_ptr<FrameWriter> create_output(RunHost& host, const std::string& name, int fourcc,
                                           cv::Size size) {
  auto writer = host.create_writer({name, fourcc, 20.0, size, true});
  if (!writer->is_opened()) host.out() << "cannot create video file: " << name << std::endl;
  return writer;
}

void act_on_key(int key, WorkingSet& ws) {
  switch (key & 0xFF) {
    case 'c': ws.feature_count = 0; break;
    case 'n': ws.night = !ws.night; break;
    case 'r': ws.need_detect = 1; break;
    default: break;
  }
}

// Reads, stabilizes, shows, presents and writes every frame of the source.
// The writers are created once the first frame is in, so a source that gives
// nothing leaves the files of an earlier run as they were.
RunEnd stabilize_frames(RunHost& host, FrameSource& source, const std::string& source_name,
                        const RunKind& kind) {
  const cv::Size size = source.frame_size();
  cv::Mat frame;
  if (!source.read(frame)) {
    host.out() << "no frame could be read from: " << source_name << std::endl;
    return RunEnd::kUnreadable;
  }
  auto original = create_output(host, "original.avi", kind.fourcc, size);
  auto adjusted = create_output(host, "adjusted.avi", kind.fourcc, size);

  WorkingSet ws;
  ws.draw_display = host.shows_images();
  RunEnd end = RunEnd::kEndOfInput;
  do {
    if (ws.created() && frame.size() != ws.adjusted.size()) {
      host.out() << "frame size changed from " << ws.adjusted.cols << "x" << ws.adjusted.rows
                 << " to " << frame.cols << "x" << frame.rows << ", the run ends" << std::endl;
      end = RunEnd::kFailure;
      break;
    }
    const CycleOutcome outcome = run_frame_cycle(ws, frame, kind.policy, host.out());
    if (outcome == CycleOutcome::kEndRun) {
      end = RunEnd::kFailure;
      break;
    }
    if (outcome == CycleOutcome::kDrop) continue;

    if (ws.draw_display) host.show_image("original", ws.display);
    // The picture area and the writers take their own copies of what they
    // are handed, so the adjusted image itself goes to both.
    host.present(ws.adjusted);
    original->write(frame);
    adjusted->write(ws.adjusted);
    const int key = host.wait_key(10);
    if ((key & 0xFF) == 27) {
      end = RunEnd::kEscape;
      break;
    }
    act_on_key(key, ws);
    ++ws.frame_counter;
  } while (source.read(frame));

  original->release();
  adjusted->release();
  return end;
}

}  // namespace

RunEnd file_run(RunHost& host) {
  // The window comes first, so it exists even when the dialog is cancelled.
  host.create_window("original");
  const auto path = host.choose_video_file();
  if (!path) return RunEnd::kCancelled;
  auto source = host.open_video_file(*path);
  if (!source || !source->is_opened()) {
    host.out() << "cannot open video file: " << *path << std::endl;
    return RunEnd::kUnreadable;
  }
  return stabilize_frames(host, *source, *path, {file_run_policy(), fourcc('P', 'I', 'M', '1')});
}

RunEnd camera_run(RunHost& host) {
  auto source = host.open_camera();
  if (!source || !source->is_opened()) {
    host.err() << "Could not initialize capturing...\n";
    host.err().flush();
    return RunEnd::kUnreadable;
  }
  return stabilize_frames(host, *source, "the camera",
                          {camera_run_policy(), fourcc('X', 'V', 'I', 'D')});
}
