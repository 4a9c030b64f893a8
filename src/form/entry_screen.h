#pragma once

#include "session/session.h"

namespace merivand {

// F1: the entry screen for the twelve values, the save question, the save,
// and a restart either way.
[[noreturn]] void CreateCarInfo(Session& s);

}  // namespace merivand
