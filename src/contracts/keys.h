// A key press as the program sees it: what the PC keyboard gave, one character
// byte, or byte 0 followed by a scan code, with the modifiers kept beside it.
#pragma once

#include <cstdint>

namespace merivand {

// Modifier bits, as in the terminal's "m - 1" parameter.
enum KeyModifier : std::uint8_t { ModShift = 1, ModAlt = 2, ModCtrl = 4 };

// PC scan codes (set 1 make codes) of the keys without a character.
namespace scan {
inline constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t F11 = 87;
inline constexpr std::uint8_t F12 = 88;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PgUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PgDn = 81;
inline constexpr std::uint8_t Ins = 82;
inline constexpr std::uint8_t Del = 83;
inline constexpr std::uint8_t Tab = 15;  // Shift+Tab comes as this scan code
}  // namespace scan

// The scan code of function key Fn, n from 1 to 12.
constexpr std::uint8_t FunctionKeyScan(int n) {
  if (n == 11) return scan::F11;
  if (n == 12) return scan::F12;
  return static_cast<std::uint8_t>(scan::F1 + n - 1);
}

// Which function key a scan code is, 1 to 12; 0 for any other key.
constexpr int FunctionKeyNumber(std::uint8_t s) {
  if (s >= scan::F1 && s <= scan::F10) return s - scan::F1 + 1;
  if (s == scan::F11) return 11;
  if (s == scan::F12) return 12;
  return 0;
}

constexpr bool IsFunctionKey(std::uint8_t s) { return FunctionKeyNumber(s) != 0; }

struct KeyPress {
  // Code page 437 character byte; 0 for a key without a character.
  std::uint8_t ch = 0;
  // For ch == 0: the make code of the key itself (F3 is 61 whatever the
  // modifiers), so that events can count the key and ignore Shift, Ctrl, Alt.
  std::uint8_t scan = 0;
  std::uint8_t mods = 0;
  // A character that code page 437 cannot hold: refused with a beep.
  bool refused = false;
  // ch below 32 typed as the PC's glyph for it (U+263A for 1, U+2192 for 26):
  // a character, not the control key of the same code.
  bool glyph = false;

  static constexpr KeyPress Char(std::uint8_t c, std::uint8_t m = 0) { return {c, 0, m, false}; }
  static constexpr KeyPress Extended(std::uint8_t s, std::uint8_t m = 0) { return {0, s, m, false}; }
  static constexpr KeyPress Refused() { return {0, 0, 0, true}; }
  static constexpr KeyPress Glyph(std::uint8_t c) { return {c, 0, 0, false, c < 32}; }
  static constexpr KeyPress Function(int n, std::uint8_t m = 0) { return Extended(FunctionKeyScan(n), m); }

  bool IsExtended() const { return ch == 0 && !refused; }
  bool operator==(const KeyPress&) const = default;
};

}  // namespace merivand
