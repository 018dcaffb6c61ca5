// Every option of tavrin-cli, once: the commands' parsers and the run's plan
// are built from this table; the combinations a plan refuses are the plan's
// rules (session/plan_rules.h), which the parser checks what was given
// against. An option is one entry here, and the stage its plan field chooses
// in build_pipeline (session/pipeline.cpp).
#pragma once

#include <vector>

#include "cli/option_entry.h"

// In the order the help lists them.
const std::vector<OptionEntry>& option_table();
