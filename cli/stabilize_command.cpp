// tavrin-cli stabilize INPUT... [--output-dir DIR | -o FILE] [options]: the
// file run of "OpenVideo", on one file or many.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/command.h"
#include "cli/command_options.h"
#include "io/same_file.h"

namespace {

// FILE with {stem}, {name} and {dir} of the input put in. A placeholder of
// any other name is left as it is and the first one is put in *unknown.
std::string expand(const std::string& pattern, const std::string& input, std::string* unknown) {
  const std::filesystem::path path(input);
  const std::pair<std::string, std::string> fields[] = {
      {"{stem}", path.stem().string()},
      {"{name}", path.filename().string()},
      {"{dir}", path.parent_path().empty() ? "." : path.parent_path().string()}};
  std::string expanded;
  for (size_t at = 0; at < pattern.size();) {
    const size_t open = pattern.find('{', at), close = pattern.find('}', open);
    if (open == std::string::npos || close == std::string::npos) {
      expanded += pattern.substr(at);
      break;
    }
    expanded += pattern.substr(at, open - at);
    const std::string field = pattern.substr(open, close - open + 1);
    std::optional<std::string> value;
    for (const auto& [name, known] : fields)
      if (field == name) value = known;
    if (!value && unknown->empty()) *unknown = field;
    expanded += value.value_or(field);
    at = close + 1;
  }
  return expanded;
}

bool names_each_file(const std::string& pattern) {
  return pattern.find("{stem}") != std::string::npos || pattern.find("{name}") != std::string::npos;
}

// One run of a batch with its names resolved.
struct PlannedRun {
  HeadlessOptions options;
  std::vector<std::string> writes;  // every file the run writes
};

// The runs of the inputs with -o and --report expanded for each; a line that
// refuses them all (bad usage) in *refusal.
std::vector<PlannedRun> plan_runs(const HeadlessOptions& options,
                                  const std::vector<std::string>& inputs, std::string* refusal) {
  std::vector<PlannedRun> runs;
  for (const std::string& input : inputs) {
    PlannedRun run{options, {}};
    run.options.input = input;
    // Each of the two names, in the run's options, and its pattern.
    const std::pair<std::string*, const std::string*> names[] = {
        {&run.options.run.output, &options.run.output},
        {&run.options.run.plan.report_dir, &options.run.plan.report_dir}};
    for (const auto& [name, given] : names) {
      std::string unknown;
      const std::string& pattern = *given;
      *name = expand(pattern, input, &unknown);
      if (!unknown.empty()) {
        *refusal = "unknown placeholder " + unknown + " in " + pattern +
                   " (the known ones: {stem}, {name}, {dir})";
        return {};
      }
    }
    *refusal = output_problem(run.options.run);
    if (refusal->empty()) *refusal = read_once_problem(run.options);
    if (!refusal->empty()) return {};
    const HeadlessHost host(run.options);
    for (const char* name : RunOutputs::kNames) {
      const std::string path = host.output_path(name);
      if (std::find(run.writes.begin(), run.writes.end(), path) == run.writes.end())
        run.writes.push_back(path);
    }
    for (const std::string& path : host.extra_outputs()) run.writes.push_back(path);
    runs.push_back(std::move(run));
  }
  return runs;
}

// A line that refuses a batch where two runs would write one file or a run
// would write over an input of the batch (an input of a single run is
// checked by its run); empty when every file is a file of its own.
std::string overlap_in(const std::vector<PlannedRun>& runs) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string& input = runs[i].options.input;
    for (const std::string& file : runs[i].writes) {
      if (runs.size() > 1)
        for (const PlannedRun& other : runs)
          if (is_same_path(file, other.options.input))
            return "the run of " + input + " would write " + file + ", which is the input " +
                   other.options.input + ", so no run starts";
      for (size_t j = i + 1; j < runs.size(); ++j)
        for (const std::string& theirs : runs[j].writes)
          if (is_same_path(file, theirs))
            return "the runs of " + input + " and " + runs[j].options.input + " would both write " +
                   file + ", so no run starts";
    }
  }
  return {};
}

}  // namespace

Command add_stabilize_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "stabilize",
      "stabilize a video file: corner features found on the first frame are tracked, and every "
      "frame is held to the view of the second. Many files at once: "
      "stabilize a.mp4 b.mp4 -o 'out/{stem}.stab.mp4' ({stem}, {name} and {dir} of each input)");
  auto inputs = std::make_shared<std::vector<std::string>>();
  command->add_option("INPUT", *inputs, "the video files to stabilize (-: standard input)")
      ->required();
  auto given = std::make_shared<CommandOptions>(*command, kStabilizeCommand, options);
  return {command, [&options, inputs, given] {
            if (refuse(given->refused_value()) || refuse(given->refused_combination()))
              return kExitUsage;
            if (inputs->size() > 1 && !names_each_file(options.run.output)) {
              std::cerr << "tavrin-cli: several inputs need -o with {stem} or {name}, so that "
                           "each gets a file of its own\n";
              return kExitUsage;
            }
            for (std::string& input : *inputs) input = input_named(input);
            // Every name is settled before the first run opens anything.
            std::string refusal;
            const std::vector<PlannedRun> runs = plan_runs(options, *inputs, &refusal);
            if (refusal.empty()) refusal = overlap_in(runs);
            if (!refusal.empty()) {
              std::cerr << "tavrin-cli: " << refusal << "\n";
              return kExitUsage;
            }
            if (runs.size() == 1) {
              HeadlessHost host(runs.front().options);
              return run_status(host, RunKind::kFile, runs.front().options.input);
            }
            // Every input is read from before the first run writes anything.
            for (const PlannedRun& run : runs)
              if (const int status = unreadable_status(run.options.input)) return status;
            // One run after another; the status is the worst of them, and one
            // line each says how it went.
            // A run that a stop kept from starting has its line too.
            std::vector<std::pair<std::string, int>> done;
            int worst = 0;
            for (const PlannedRun& run : runs) {
              const std::string what = run.options.input + " -> " + run.options.run.output;
              if (HeadlessHost::stop_requested()) {
                done.emplace_back(what, -1);
                continue;
              }
              HeadlessHost host(run.options);
              const int status = run_status(host, RunKind::kFile, run.options.input);
              done.emplace_back(what, status);
              worst = std::max(worst, status);
            }
            for (const auto& [what, status] : done)
              std::cout << what << ": "
                        << (status < 0    ? std::string("not started")
                            : status == 0 ? "done (exit 0)"
                                          : "failed (exit " + std::to_string(status) + ")")
                        << std::endl;
            return worst;
          }};
}
