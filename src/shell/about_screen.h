#pragma once

#include "session/session.h"

namespace merivand {

// F11: a short description of the program for ten seconds, then a restart.
[[noreturn]] void ShowAbout(Session& s);

}  // namespace merivand
