/*
 * Tests a plan, or the options a parser was given, against one table of refused combinations.
 * first_refusal() walks the table in order and returns the line of the first rule that applies;
 * what counts as given is left to the GivenTerm passed in. validate() supplies one that runs each
 * term's own test on the plan's fields.
 */
#include "session/plan_rules.h"

namespace {

const PlanTerm kFollow{"--follow", nullptr, [](const RunPlan& p) { return p.follow; }};
const PlanTerm kRecover{"--recover", nullptr, [](const RunPlan& p) { return p.recover; }};
const PlanTerm kBorderCrop{"--border", "crop",
                           [](const RunPlan& p) { return p.border == Border::kCrop; }};
const PlanTerm kBorderFill{"--border", "fill",
                           [](const RunPlan& p) { return p.border == Border::kFill; }};
const PlanTerm kCropRatio{"--crop-ratio", nullptr,
                          [](const RunPlan& p) { return p.crop_ratio > 0; }};
// A plan holds no mark that the latency was given, so one equal to the default counts as not
// given.
const PlanTerm kLatency{"--latency", nullptr,
                        [](const RunPlan& p) { return p.latency_s != RunPlan().latency_s; }};
const PlanTerm kRollingShutter{"--rolling-shutter", nullptr,
                               [](const RunPlan& p) { return p.rolling_shutter.on(); }};

const char* const kFollowTakesNoBorder =
    "--follow crops its own view, with no border; it takes no --border";

using When = PlanRule::When;

// Order matters where a plan meets several rules, since the first line found is the one returned.
// The kinds narrow a rule: --follow with --border fill passes for a file and is refused for a
// camera.
std::vector<PlanRule> declared_rules() {
  return {
      {kBorderCrop,
       When::kAlone,
       {},
       kCameraRuns,
       "--border crop needs two passes over a file; a camera gives its frames once"},
      {kBorderCrop, When::kWith, kFollow, kEveryRun, kFollowTakesNoBorder},
      // The frames after a camera's frame have not come yet.
      {kBorderFill, When::kWith, kFollow, kCameraRuns, kFollowTakesNoBorder},
      {kRecover, When::kWith, kFollow, kEveryRun,
       "--follow plans its own path through frames that do not match a reference, so there is "
       "no reference for --recover to hold; it takes no --recover"},
      {kCropRatio, When::kWithout, kFollow, kEveryRun, "--crop-ratio needs --follow"},
      {kLatency, When::kWithout, kFollow, kEveryRun, "--latency needs --follow"},
      {kRollingShutter, When::kWith, kBorderCrop, kEveryRun,
       "--rolling-shutter does not take --border crop"},
  };
}

// Even a kWithout rule needs its own term first: a plan with neither --latency nor --follow does
// not meet the latency rule.
bool meets(const PlanRule& rule, const GivenTerm& given) {
  if (!given(rule.term)) return false;
  switch (rule.when) {
    case When::kAlone: return true;
    case When::kWith: return given(rule.other);
    case When::kWithout: return !given(rule.other);
  }
  return false;
}

}  // namespace

const std::vector<PlanRule>& plan_rules() {
  static const std::vector<PlanRule> rules = declared_rules();
  return rules;
}

std::string first_refusal(unsigned kinds, const GivenTerm& given, bool alone) {
  // The kinds are a set, so one shared bit is enough for a rule to apply.
  for (const PlanRule& rule : plan_rules())
    if ((rule.when == When::kAlone) == alone && (rule.kinds & kinds) && meets(rule, given))
      return rule.line;
  return {};
}

std::string validate(const RunPlan& plan) {
  const GivenTerm in_plan = [&plan](const PlanTerm& term) { return term.in(plan); };
  const unsigned kind = kind_bit(plan.kind);
  const std::string value = first_refusal(kind, in_plan, true);
  return value.empty() ? first_refusal(kind, in_plan, false) : value;
}
