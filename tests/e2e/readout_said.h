// What a run with --rolling-shutter auto said of the readout it estimated.
#pragma once

#include <cstdio>
#include <string>

// The readout of the line "rolling shutter: a readout of F ...", or -1 when
// the run said none.
inline double said_readout(const std::string& out) {
  const size_t at = out.find("rolling shutter: a readout of ");
  if (at == std::string::npos) return -1;
  double readout = -1;
  std::sscanf(out.c_str() + at, "rolling shutter: a readout of %lf", &readout);
  return readout;
}
