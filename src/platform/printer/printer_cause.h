// The one short line that says what really went wrong at the printer, naming
// the target, for the cause line beside the error message.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace merivand {

// "20 s", or "100 ms" below a second.
std::string DurationText(std::chrono::milliseconds duration);

// What an errno means for a printer, in a few lower-case words ("no such
// device", "permission denied").
std::string ErrnoText(int error);

// "printer: TARGET: WHAT".
std::string TargetCause(std::string_view target, std::string_view what);

// What a printer error number says of a device or file that took bytes:
// "out of paper", "printer fault", "not ready for 20 s"; `error` is the
// errno behind an I/O error.
std::string WriteFailureText(int number, int error, std::chrono::milliseconds timeout);

}  // namespace merivand
