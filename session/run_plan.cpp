#include "session/run_plan.h"

const char* second_pass_option(const RunPlan& plan) {
  // camera --follow plans as the frames come, in one pass.
  if (plan.kind == RunKind::kCamera && plan.follow) return nullptr;
  return plan.follow ? "--follow" : plan.border == Border::kCrop ? "--border crop" : nullptr;
}
