// The plain loop of a host that answers every wait at once: tavrin-cli and
// the tests. `answer` gives the command for each wait the session asks for
// (kNone where none came); it is also asked with KeyWait::kNone before each
// frame, so a stop request (Ctrl-C) reaches a run that never waits.
#pragma once

#include <functional>

#include "session/drivers/stepped_session.h"

RunEnd run_to_end(SteppedSession& session, const std::function<RunCommand(KeyWait)>& answer);
