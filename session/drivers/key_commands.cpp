/*
 * Turns a key code into a command, depending on the wait it answers.
 */
#include "session/drivers/key_commands.h"

RunCommand command_for_key(int key, KeyWait wait) {
  if (key == kNoKey) return RunCommand::kNone;
  // Higher bits are dropped: 0x100063 becomes 0x63, which is 'c'.
  const int code = key & 0xFF;
  if (wait == KeyWait::kPrompt)
    return code == 'a' ? RunCommand::kStartAdjusting : RunCommand::kNone;
  switch (code) {
    case 27: return RunCommand::kStop;
    case 'c': return RunCommand::kDropFeatures;
    case 'n': return RunCommand::kToggleNight;
    case 'r': return RunCommand::kRedetect;
    default: return RunCommand::kNone;
  }
}
