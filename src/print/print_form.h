#pragma once

#include "session/session.h"

namespace merivand {

// F3: copies the form file onto the printer inside a frame, then restarts.
[[noreturn]] void PrintCarInfo(Session& s);

// The error handler that printing arms: whatever went wrong, it reports the
// form file as not found on the menu row and goes back to the main screen.
[[noreturn]] void FileErrorHandler(Session& s);

}  // namespace merivand
