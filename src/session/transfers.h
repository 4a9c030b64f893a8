// The transfers of control that leave one or more handlers at once. Each
// throws a small object that only the top-level driver catches; nothing
// abandoned is ever continued.
#pragma once

#include "session/events.h"
#include "session/session.h"

namespace merivand {

// None derives from std::exception on purpose: no catch of the standard
// exceptions can swallow one.

// The program starts over with fresh state.
struct RestartRequest {};
// The running error handler's last step: back to the main screen.
struct ResumeRequest {};
// The program ends with exit code 0.
struct EndRequest {};

// Starts the program over with fresh state.
[[noreturn]] inline void RestartProgram(Session& /*session*/) { throw RestartRequest{}; }
// The last step of the running error handler: back to the main screen.
[[noreturn]] inline void ResumeAtMainScreen(Session& /*session*/) { throw ResumeRequest{}; }
// Ends the program with exit code 0.
[[noreturn]] inline void EndProgram(Session& /*session*/) { throw EndRequest{}; }

inline void ReturnFromHandler(Session& session) { session.events.ReturnFromHandler(); }

// Arms the one error handler (the program arms only the file-error handler)
// and clears the last error number.
inline void ArmErrorHandler(Session& session, Handler handler) {
  session.io.BeginStep();
  session.errorHandler = handler;
  session.events.SetErrorHandler(ErrorHandlerState::Waiting);
  session.lastError = 0;
  session.lastCause.clear();
}

}  // namespace merivand
