// tavrin-cli stabilize INPUT... [--output-dir DIR | -o FILE] [options]: the
// file run of "OpenVideo", on one file or many.
#include <filesystem>
#include <iostream>

#include "cli/command.h"

namespace {

// FILE with {stem}, {name} and {dir} of the input put in.
std::string expand(std::string pattern, const std::string& input) {
  const std::filesystem::path path(input);
  const std::pair<const char*, std::string> fields[] = {
      {"{stem}", path.stem().string()},
      {"{name}", path.filename().string()},
      {"{dir}", path.parent_path().empty() ? "." : path.parent_path().string()}};
  for (const auto& [field, value] : fields)
    for (size_t at; (at = pattern.find(field)) != std::string::npos;)
      pattern.replace(at, std::string(field).size(), value);
  return pattern;
}

bool names_each_file(const std::string& pattern) {
  return pattern.find("{stem}") != std::string::npos || pattern.find("{name}") != std::string::npos;
}

}  // namespace

Command add_stabilize_command(CLI::App& app, HeadlessOptions& options) {
  CLI::App* command = app.add_subcommand(
      "stabilize",
      "stabilize a video file: corner features found on the first frame are tracked, and every "
      "frame is held to the view of the second. Many files at once: "
      "stabilize a.mp4 b.mp4 -o 'out/{stem}.stab.mp4' ({stem}, {name} and {dir} of each input)");
  auto inputs = std::make_shared<std::vector<std::string>>();
  command->add_option("INPUT", *inputs, "the video files to stabilize")->required();
  add_output_dir_option(*command, options);
  add_output_options(*command, options.run);
  add_tracking_options(*command, options.run);
  return {command, [&options, inputs] {
            if (options.run.crop_ratio > 0 && !options.run.follow) {
              std::cerr << "tavrin-cli: --crop-ratio needs --follow\n";
              return kExitUsage;
            }
            if (options.run.follow && options.run.border != Border::kBlack) {
              std::cerr << "tavrin-cli: --follow crops its own view, with no border; it takes "
                           "no --border\n";
              return kExitUsage;
            }
            if (inputs->size() > 1 && !names_each_file(options.run.output)) {
              std::cerr << "tavrin-cli: several inputs need -o with {stem} or {name}, so that "
                           "each gets a file of its own\n";
              return kExitUsage;
            }
            if (inputs->size() == 1) {
              options.input = inputs->front();
              options.run.output = expand(options.run.output, options.input);
              options.run.report_dir = expand(options.run.report_dir, options.input);
              HeadlessHost host(options);
              return run_status(host, RunKind::kFile, options.input);
            }
            // One run after another; the status is the worst of them, and one
            // line each says how it went.
            std::vector<std::pair<std::string, int>> done;
            int worst = 0;
            const RunOptions pattern = options.run;
            for (const std::string& input : *inputs) {
              if (HeadlessHost::stop_requested()) break;
              HeadlessOptions each = options;
              each.input = input;
              each.run.output = expand(pattern.output, input);
              each.run.report_dir = expand(pattern.report_dir, input);
              HeadlessHost host(each);
              const int status = run_status(host, RunKind::kFile, input);
              done.emplace_back(input + " -> " + each.run.output, status);
              worst = std::max(worst, status);
            }
            for (const auto& [what, status] : done)
              std::cout << what << ": " << (status == 0 ? "done" : "failed") << " (exit " << status
                        << ")" << std::endl;
            return worst;
          }};
}
