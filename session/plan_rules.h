// The combinations of a plan that cannot run, each with the line that
// refuses it, in one table: tavrin-cli checks the options given against it
// (cli/command_options.h) and validate() checks a plan made elsewhere (the
// dialog's, the tests') against it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/run_plan.h"

// The kinds of run, as bits of a set.
constexpr unsigned kind_bit(RunKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned kFileRuns = kind_bit(RunKind::kFile);
constexpr unsigned kCameraRuns = kind_bit(RunKind::kCamera);
constexpr unsigned kMarkerRuns = kind_bit(RunKind::kMarker);
constexpr unsigned kEveryRun = kFileRuns | kCameraRuns | kMarkerRuns;

// An option of the plan as it is given ("--border"), with one of its values
// ("crop"; null: any that leaves it on), and whether a plan has it so.
struct PlanTerm {
  const char* option = nullptr;
  const char* value = nullptr;
  bool (*in)(const RunPlan&) = nullptr;
};

// A combination refused on these kinds of run: the term alone, with the
// other term, or without it.
struct PlanRule {
  enum class When { kAlone, kWith, kWithout };
  PlanTerm term;
  When when = When::kAlone;
  PlanTerm other;
  unsigned kinds = kEveryRun;
  const char* line = "";
};

// In the order they are checked.
const std::vector<PlanRule>& plan_rules();

// Whether a term was given: tavrin-cli asks its parser (an option given at
// its default counts), a plan its own fields.
using GivenTerm = std::function<bool(const PlanTerm&)>;

// The line of the first rule these kinds meet among those of a term alone
// (a value the kind does not take) or among those of two terms; empty when
// none is met.
std::string first_refusal(unsigned kinds, const GivenTerm& given, bool alone);

// The line that refuses a plan that cannot run (its values first, then its
// combinations); empty when it can run.
std::string validate(const RunPlan& plan);
