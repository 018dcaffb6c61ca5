// The console line of a rolling shutter's readout estimated from the
// footage: how much and how sure, or that the motion could not tell it.
#pragma once

#include <ostream>
#include <string>

#include "stabilize/path/rolling_shutter.h"

// `from`, when not empty, says where the estimate holds from ("from frame
// 60").
void say_readout(std::ostream& out, const ReadoutEstimate& estimate, const std::string& from = "");
