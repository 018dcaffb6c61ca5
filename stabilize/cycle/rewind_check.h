// The check of a run's rewind, on with TAVRIN_CHECK_REWIND=1: a checkpoint
// shares the run's images, so an image a cycle writes in place that the
// checkpoint still needs puts back a run that is not the one checkpointed.
// With the check on, a checkpoint also keeps a deep copy of the state, and
// the state a rewind puts back must match it.
#pragma once

#include "stabilize/cycle/run_state.h"

// True when TAVRIN_CHECK_REWIND is set to something other than 0 (read once).
bool rewind_check_enabled();

// The state with every image cloned, those of its pyramids included.
RunState deep_copy(const RunState& state);

// Throws std::logic_error, naming the first member that differs, when `put_back`
// is not `deep` member for member: every field and array, every image's size
// and type, and the bytes of every image that is kept (see Sharing).
void check_rewind(const RunState& put_back, const RunState& deep);
