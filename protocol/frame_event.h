// What became of a frame in a run's step, as the motion report names it: one
// value per outcome, and the word each is written as in motion.csv.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

enum class FrameEvent {
  kNone,       // a step without a frame (the run ended, or answered a wait)
  kDetected,   // features were detected on it: written as read
  kReference,  // the view the run holds from here on
  kWarped,     // warped by its estimate
  kRecovered,  // the view was lost: features found anew, and warped
  kUnwarped,   // not warped: no reference to hold yet
  kDropped,    // its estimate failed: not presented, not written
  kSkipped,    // the marker run found fewer than four markers: not written
  kUntrusted,  // --precise could not trust its estimate: the last trusted one
  kBlank,      // --precise: a frame without a picture, written as untrusted
  // --recover: the view was lost and the frame does not show the reference
  // closely enough to be held to it: written as read
  kUnregistered,
  kEnded,  // the run ended on it (no feature left, no transform) before it had one
};

// Every value, for those that look one up by its word.
inline constexpr FrameEvent kFrameEvents[] = {
    FrameEvent::kNone,      FrameEvent::kDetected, FrameEvent::kReference,    FrameEvent::kWarped,
    FrameEvent::kRecovered, FrameEvent::kUnwarped, FrameEvent::kDropped,      FrameEvent::kSkipped,
    FrameEvent::kUntrusted, FrameEvent::kBlank,    FrameEvent::kUnregistered, FrameEvent::kEnded,
};

// The word of motion.csv; "" for kNone.
inline const char* to_string(FrameEvent event) {
  switch (event) {
    case FrameEvent::kNone: return "";
    case FrameEvent::kDetected: return "detected";
    case FrameEvent::kReference: return "reference";
    case FrameEvent::kWarped: return "warped";
    case FrameEvent::kRecovered: return "recovered";
    case FrameEvent::kUnwarped: return "unwarped";
    case FrameEvent::kDropped: return "dropped";
    case FrameEvent::kSkipped: return "skipped";
    case FrameEvent::kUntrusted: return "untrusted";
    case FrameEvent::kBlank: return "blank";
    case FrameEvent::kUnregistered: return "unregistered";
    case FrameEvent::kEnded: return "ended";
  }
  return "";
}

// The event a word names ("" is kNone); nothing for a word that names none.
inline std::optional<FrameEvent> parse_frame_event(std::string_view word) {
  for (FrameEvent event : kFrameEvents)
    if (word == to_string(event)) return event;
  return std::nullopt;
}

// So that a test's failure shows the word.
inline std::ostream& operator<<(std::ostream& out, FrameEvent event) {
  return out << '"' << to_string(event) << '"';
}
