// What a still run does to a file's frames: each one written as it was
// read, through the -o writer, for the tests of the picture kept.
#pragma once

#include <string>

class ContainerWriter;

// Writes every frame of `source` into `output` with `codec`; returns the
// writer's line on what it wrote in place of the source's format (`said`:
// &ContainerWriter::narrowed or &ContainerWriter::cut; null: none). A
// failure is a test failure.
std::string write_through(const std::string& source, const std::string& output,
                          const std::string& codec,
                          const std::string& (ContainerWriter::*said)() const = nullptr);
