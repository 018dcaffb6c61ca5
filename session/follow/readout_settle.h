// The readout a rolling shutter's rows are put back with, settled once the
// analysis pass of --follow has measured the clip: the one given, or one
// estimated from the motion and the corners it was measured from (said on
// the console, or that the motion could not tell it); the motion between
// frames is then measured again through it.
#pragma once

#include <ostream>
#include <vector>

#include "session/stages/motion_log.h"
#include "stabilize/path/rolling_shutter.h"

ReadoutNote settle_readout(const RollingShutter& shutter, MotionLog& log,
                           const std::vector<FramePairs>& pairs, std::ostream& console);
