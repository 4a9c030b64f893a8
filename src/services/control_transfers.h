// The objects that leave one or more steps at once. Each is thrown where the
// flow must go elsewhere and caught only by the top-level driver, so nothing
// abandoned is ever continued. None derives from std::exception on purpose:
// no catch of the standard exceptions can swallow one.
#pragma once

#include <cstdint>
#include <string>

namespace merivand {

// The code address shown in the error report, as segment and offset.
struct CodeAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// A numbered run-time error, raised by the failing operation.
struct RunTimeError {
  int number = 0;
  CodeAddress address{};
  // What really went wrong, in one short line that names the target
  // ("printer: /dev/lp0: no such device"); empty when nothing more is known.
  std::string cause;
};

// Ctrl+C typed into a line input: the program ends with the break report.
struct BreakRequest {};

// Why the program must end although no key asked for it.
enum class StopReason : std::uint8_t { None, Signal, HangUp };

// Thrown at the program's next step once a stop was requested.
struct StopRequest {
  StopReason reason = StopReason::None;
  int signal = 0;
};

// The program starts over with fresh state.
struct RestartRequest {};
// The running error handler's last step: back to the main screen.
struct ResumeRequest {};
// The program ends with exit code 0.
struct EndRequest {};

}  // namespace merivand
