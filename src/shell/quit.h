#pragma once

#include "session/session.h"

namespace merivand {

// F9: clears the screen in light grey on black and ends the program.
[[noreturn]] void QuitProgram(Session& s);

}  // namespace merivand
