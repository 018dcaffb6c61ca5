// A run of tavrin-cli on a generated shaken clip, and how far the view it
// wrote is from the reference view (tools/view_error.h).
#pragma once

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

struct Measured {
  ProgramResult run;
  ViewReport view;
};

// Writes the clip (dir/clip.avi) and its truth, runs tavrin-cli on it with
// the arguments given, --output-dir dir and --report dir/report, and
// measures the view it wrote.
Measured run_on(const ShakeOptions& options, const TempDir& dir,
                const std::vector<std::string>& arguments);
