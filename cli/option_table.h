// Every option of tavrin-cli, once: the commands' parsers, the refusals of
// combinations before a run and the run's plan are built from this table.
// An option is one entry here, and the stage its plan field chooses.
#pragma once

#include <vector>

#include "cli/option_entry.h"

// In the order the help lists them and the refusals are checked.
const std::vector<OptionEntry>& option_table();
