// What ReadKey gives for a key press: the old keyboard's byte, or byte 0 and
// its scan code with the modifiers folded in.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/keys.h"

namespace merivand {

// The scan code the old keyboard reported for this press, modifiers folded in
// (Ctrl+Left 115, Shift+F1 84, F11 133, ...). ReadKey returns 0 and this code.
std::uint8_t ReportedScanCode(const KeyPress& key);

// The text ReadKey returns for a press: one byte, or "\0" and the scan code.
std::string KeyText(const KeyPress& key);

}  // namespace merivand
