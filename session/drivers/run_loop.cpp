/*
 * Steps the session until it reports an end; the first step takes no answer.
 */
#include "session/drivers/run_loop.h"

RunEnd run_to_end(SteppedSession& session, const std::function<RunCommand(KeyWait)>& answer) {
  SessionStep step = session.advance();
  while (!step.end) step = session.advance(answer(step.wait));
  return *step.end;
}
