// The keys of the image windows as commands. Only the low 8 bits of a key
// code count, so the keys are case-sensitive and 'C' does nothing. After a
// presented frame Escape stops the run and 'c', 'n', 'r' act on the
// features; at a prompt of the marker run only 'a' counts (Escape included,
// any other key just goes on to the next frame).
#pragma once

#include "protocol/run_step.h"

constexpr int kNoKey = -1;

RunCommand command_for_key(int key, KeyWait wait);
