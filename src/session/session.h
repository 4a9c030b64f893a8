// One run of the program: the runtime, the module state and the events,
// which every screen and handler works on. The session's folder lies below
// the screens: module state, event table, control transfers, the cause line.
#pragma once

#include <string>

#include "console/runtime.h"
#include "session/events.h"
#include "session/module_state.h"

namespace merivand {

struct Session {
  explicit Session(Runtime& runtime, bool hasF11F12 = true)
      : io(runtime), events(*this, runtime.Machine().keyboard, hasF11F12) {}
  Runtime& io;
  ModuleState state;
  EventTable events;
  // The number of the last run-time error; cleared by arming the error
  // handler, by the resume and by a restart.
  int lastError = 0;
  // Its cause, shown beside the error handler's message; cleared with it.
  std::string lastCause;
  // The handler an error goes to while the error handler is armed.
  Handler errorHandler = nullptr;
};

}  // namespace merivand
