/*
 * Prints one line, returning early when the estimate was not told, so that its numbers are not
 * shown.
 */
#include "session/follow/readout_line.h"

#include <iomanip>

void say_readout(std::ostream& out, const ReadoutEstimate& estimate, const std::string& from) {
  out << "rolling shutter: ";
  if (!from.empty()) out << from << ": ";
  if (!estimate.told) {
    out << "the motion is too small to tell the readout; the frames are taken as read at once"
        << std::endl;
    return;
  }
  // Format and precision go back to the defaults for later output.
  out << std::fixed << std::setprecision(2) << "a readout of " << estimate.readout
      << " of the frame time, estimated from the motion (within " << estimate.spread << ")"
      << std::defaultfloat << std::setprecision(6) << std::endl;
}
