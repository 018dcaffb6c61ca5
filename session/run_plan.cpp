#include "session/run_plan.h"

const char* second_pass_option(const RunPlan& plan) {
  // camera --follow plans as the frames come, in one pass.
  if (plan.kind == RunKind::kCamera && plan.follow) return nullptr;
  if (plan.follow) return "--follow";
  if (plan.border == Border::kCrop) return "--border crop";
  // The rows of a file's frames are put back with the motion around them,
  // measured in a pass of its own.
  if (plan.kind == RunKind::kFile && plan.rolling_shutter.on()) return "--rolling-shutter";
  return nullptr;
}
