// The bytes xterm sends for a key without modifiers, for the tests and the
// benchmarks that type into the program as a terminal would.
#pragma once

#include <string_view>

namespace merivand::testing {

// By name: "F1".."F12", "Enter", "Esc", "Tab", "Backspace", "Insert",
// "Delete", "Home", "End", "Up", "Down", "Left", "Right". Empty for another name.
std::string_view XtermKey(std::string_view name);

}  // namespace merivand::testing
