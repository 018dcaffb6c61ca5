/*
 * Compares inputs with the places the host gives for outputs, and words the refusal for the first
 * match.
 */
#include "session/drivers/output_guard.h"

#include "io/same_file.h"

std::optional<OverwrittenInput> find_overwritten_input(const RunPlaces& places,
                                                       const std::vector<std::string>& inputs,
                                                       const std::vector<std::string>& outputs) {
  for (const std::string& input : inputs)
    for (const std::string& name : outputs)
      if (is_same_file(input, places.output_path(name)))
        return OverwrittenInput{input, places.output_label(name)};
  // Extra outputs are checked only after all inputs have cleared the named ones, so a second input
  // matching a named output is reported before a first input matching an extra.
  for (const std::string& input : inputs)
    for (const std::string& path : places.extra_outputs())
      if (is_same_file(input, path)) return OverwrittenInput{input, path};
  return std::nullopt;
}

std::string refusal_line(const OverwrittenInput& found) {
  return "the input " + found.input + " is this run's output file " + found.output +
         ": the run would overwrite it, so it does not start";
}
