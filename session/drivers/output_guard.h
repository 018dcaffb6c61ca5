// Keeps a run from writing over what it reads: an input that is one of the
// run's own output files (the same path, a symbolic or a hard link to it) is
// found before anything is opened or created, so the run can refuse to start
// and leave both the input and the earlier outputs as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/host/run_host.h"

// An input of a run that one of its outputs would overwrite.
struct OverwrittenInput {
  std::string input;   // as the run was given it
  std::string output;  // the output file, as the console names it
};

// The first of the inputs that is one of the files the run writes: each
// output name where the host puts it (output_path) and named as the host
// names it (output_label), then each file the host writes beside them
// (extra_outputs). The host decides where every name goes, so an output it
// redirects (tavrin-cli's -o FILE) is checked where it really lands.
std::optional<OverwrittenInput> find_overwritten_input(const RunPlaces& places,
                                                       const std::vector<std::string>& inputs,
                                                       const std::vector<std::string>& outputs);

// The console line that refuses the run.
std::string refusal_line(const OverwrittenInput& found);
