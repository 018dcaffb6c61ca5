// What a run and its host say to each other, one step at a time. A host
// (the dialog, tavrin-cli, a test) reads a frame, hands it to the run's
// step(), carries out the result (images to show, the picture area, the
// frames for the two files, an image to save), waits for a key where the
// result asks for it, and turns what came (a key, a button, a signal) into
// the command of the next step. The run holds no key codes, waits for
// nothing and writes no file.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frame.h"
#include "protocol/frame_event.h"

// What the host asks of a run between steps.
enum class RunCommand {
  kNone,
  kStop,            // Escape, STOP, the window closed, a signal
  kDropFeatures,    // 'c'
  kToggleNight,     // 'n'
  kRedetect,        // 'r'
  kStartAdjusting,  // 'a' at a prompt of the marker run
};

enum class RunEnd {
  kCancelled,   // the file dialog was cancelled: nothing was opened
  kRefused,     // the input is one of the run's own output files, or its frames
                // are larger than they can hold: nothing was written
  kUnreadable,  // the source could not be opened or gave no frame
  kEndOfInput,  // the source ran out of frames
  kEscape,      // a stop after a presented frame or at a prompt
  kFailure,     // a failure exit: no feature left, no transform, a size change,
                // an error while reading, stepping or writing
};

// The wait a result asks for before the next step.
enum class KeyWait {
  kNone,
  kFrame,   // up to 10 ms after a presented frame
  kPrompt,  // without limit, at a prompt of the marker run
};

// What one step gives the host. The images are the run's own and stay valid
// until its next step; a host keeps a copy of what it keeps.
struct StepResult {
  std::vector<std::pair<std::string, cv::Mat>> shown;  // image windows, in order
  cv::Mat picture;         // for the dialog's picture area; empty: nothing
  cv::Mat original;        // for "original.avi"; empty: nothing
  cv::Mat adjusted;        // for "adjusted.avi"; empty: nothing
  std::string saved_name;  // an image file to write ("init.jpg"), with its image
  cv::Mat saved;

  // What happened to the frame, for a report: the forward 2x3 matrix the
  // adjusted frame was warped with (empty: written as read, or not at all),
  // the features tracked and those the estimate used, and what became of
  // the frame (frame_event.h). A step without a frame leaves them empty.
  cv::Mat motion;
  int features_tracked = 0, features_used = 0;
  FrameEvent event = FrameEvent::kNone;
  // How far, for the median feature of the estimate, the motion puts its
  // position from its reference position (negative: not measured).
  double disagreement_px = -1;

  // A run that holds frames back (camera --follow) writes each frame at a
  // later step than the one that was given it: held_back is then set on
  // every step that has a frame or writes one, written_index and
  // written_time_s are the index and time stamp of the frame the step writes
  // (index -1: none), with `original` that frame as read, and frames_held
  // counts the frames it still holds after the step.
  bool held_back = false;
  long written_index = -1;
  double written_time_s = -1;
  int frames_held = 0;

  KeyWait wait = KeyWait::kNone;
  // True: the next step gets the next frame (null at the end of the input).
  // False: it only answers this step's wait (no frame).
  bool wants_frame = true;
  std::optional<RunEnd> end;  // set once the run has ended
};

// A run the host steps. step() gets the next frame (null once the input has
// ended, or when it answers a wait) and the command that came since the last
// step; a stop ends the run before the frame is looked at.
class SteppedRun {
 public:
  virtual ~SteppedRun() = default;
  virtual StepResult step(const Frame* frame, RunCommand command) = 0;
  // The source's frames per second, told before the first step (0: the
  // source does not say).
  virtual void set_frame_rate(double) {}

  // A host may take the next step before its command is known (during the
  // key wait), on another thread, and take it back when a command comes.
  // checkpoint() keeps what a step changes and says whether the run can be
  // put back; rewind() then puts it back, as if the steps since had not been
  // taken. A run that cannot says false and is only stepped in turn.
  virtual bool checkpoint() { return false; }
  virtual void rewind() {}
  // Lets go of what the last checkpoint kept.
  virtual void forget_checkpoint() {}
};
