// The top-level driver, at the top of the core (shell/): runs the program on
// a platform until it ends, and carries out the transfers of control that
// leave several handlers at once.
#pragma once

#include "contracts/platform.h"

namespace merivand {

struct ProgramOptions {
  // The keyboard has F11 and F12 (event 30 can be armed).
  bool hasF11F12 = true;
};

ProgramEnd RunProgram(Platform& platform, ProgramOptions options = {});

}  // namespace merivand
