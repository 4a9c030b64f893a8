#pragma once

#include "session/session.h"

namespace merivand {

// F5: one form feed, then back to where the key struck.
void EjectPage(Session& s);

}  // namespace merivand
