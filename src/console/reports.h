// The reports that end the program: an error no handler takes, and Ctrl+C
// in a line input.
#pragma once

#include <string>

#include "console/runtime.h"
#include "contracts/run_time_error.h"

namespace merivand {

// "<message> in line No line number in module MERIVAND at address SSSS:OOOO"
std::string ErrorReportLine(const RunTimeError& error);

// At the cursor: a line end, the report line, a line end; then the closing
// steps. The caller ends with exit code 255.
void ShowErrorReport(Runtime& io, const RunTimeError& error);

// "*Break*" after the typed text, then the closing steps. Exit code 0.
void ShowBreakReport(Runtime& io);

}  // namespace merivand
