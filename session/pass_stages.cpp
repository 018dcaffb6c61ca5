/*
 * Wraps finished stages in a maker that hands them over once: its call moves them out.
 */
#include "session/pass_stages.h"

PassMaker ready_stages(PassStages stages, MotionMaker motion) {
  auto made = std::make_shared<PassStages>(std::move(stages));
  return [made, motion](const PassContext& context) {
    if (motion) made->motion = motion(context);
    return std::move(*made);
  };
}
