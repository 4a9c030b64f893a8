// Small helpers for what a failing check prints, and the run-time error an
// action raised.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace merivand::testing {

// Bytes with the unprintable ones as C escapes (\r, \n, \e, \\, \xNN); a line
// feed also ends the shown line, so that long output reads as lines.
std::string Escaped(std::string_view bytes);

// The run-time error number the action raised, or 0 when it raised none.
int ErrorOf(const std::function<void()>& action);

}  // namespace merivand::testing
