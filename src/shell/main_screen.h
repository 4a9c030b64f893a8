#pragma once

#include "session/session.h"

namespace merivand {

// Draws the main screen, arms the six function-key events and enters the
// idle loop, which it never leaves on its own.
[[noreturn]] void ShowMainScreen(Session& s);

// Reads and drops keys and keeps the clock on row 3 current.
[[noreturn]] void IdleLoop(Session& s);

// Keeps the clock on row 3 going below the steps, while the printer asks
// something and the idle loop is not running: rewrites it where the screen
// shows it, and gives the seconds until the shown time changes.
double KeepClockGoing(Session& s);

}  // namespace merivand
