// The state of a stabilization run: everything a step changes, as one value,
// so that a checkpoint that copies it puts the whole run back. What the run
// keeps beside it (the policy, the console, the precise cycle, which is
// never put back) a step does not change.
#pragma once

#include <string>

#include "stabilize/cycle/working_set.h"

struct RunState {
  WorkingSet ws;
  bool presented = false;  // a frame was presented since the last step
};

// Calls f(name, a.member, b.member, sharing) for each member of two run
// states, those of the working set included, as for_each_member does for a
// working set.
template <class A, class B, class F>
void for_each_member_of_state(A& a, B& b, F&& f) {
  for_each_member(a.ws, b.ws, [&f](const char* name, auto& x, auto& y, Sharing sharing) {
    f(std::string("ws.") + name, x, y, sharing);
  });
  f(std::string("presented"), a.presented, b.presented, Sharing::kKept);
  // One name a member: a member added to RunState and not listed above stops
  // this from compiling.
  [[maybe_unused]] auto& [ws, presented] = a;
}
