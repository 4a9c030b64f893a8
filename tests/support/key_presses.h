// Key presses as the keyboard gives them, in short, for the tests.
#pragma once

#include <cstdint>

#include "contracts/keys.h"

namespace merivand::testing {

inline constexpr KeyPress Key(char c, std::uint8_t mods = 0) {
  return KeyPress::Char(static_cast<std::uint8_t>(c), mods);
}
inline constexpr KeyPress Ext(std::uint8_t scanCode, std::uint8_t mods = 0) {
  return KeyPress::Extended(scanCode, mods);
}
inline constexpr KeyPress Fn(int n, std::uint8_t mods = 0) { return KeyPress::Function(n, mods); }
inline constexpr KeyPress kEnter = KeyPress::Char(13);
inline constexpr KeyPress kEsc = KeyPress::Char(27);
inline constexpr KeyPress kBackspace = KeyPress::Char(8);
inline constexpr KeyPress kTab = KeyPress::Char(9);

}  // namespace merivand::testing
