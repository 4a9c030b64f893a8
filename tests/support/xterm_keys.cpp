/*
 * Finds a key's bytes by a linear search through a constant table. The views returned point to
 * string literals, so they stay valid for the whole run.
 */
#include "support/xterm_keys.h"

#include <utility>

namespace merivand::testing {

std::string_view XtermKey(std::string_view name) {
  // The numbers in the function keys' sequences have gaps: F5 is 15 but F6 is 17, and F10 is 21
  // but F11 is 23. Arrows, Home and End have the form of normal cursor mode, not application mode.
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"F1", "\x1bOP"},      {"F2", "\x1bOQ"},      {"F3", "\x1bOR"},      {"F4", "\x1bOS"},   {"F5", "\x1b[15~"},
      {"F6", "\x1b[17~"},    {"F7", "\x1b[18~"},    {"F8", "\x1b[19~"},    {"F9", "\x1b[20~"}, {"F10", "\x1b[21~"},
      {"F11", "\x1b[23~"},   {"F12", "\x1b[24~"},   {"Enter", "\r"},       {"Esc", "\x1b"},    {"Tab", "\t"},
      {"Backspace", "\x7f"}, {"Insert", "\x1b[2~"}, {"Delete", "\x1b[3~"}, {"Home", "\x1b[H"}, {"End", "\x1b[F"},
      {"Up", "\x1b[A"},      {"Down", "\x1b[B"},    {"Right", "\x1b[C"},   {"Left", "\x1b[D"},
  };
  for (const auto& [key, bytes] : kKeys) {
    if (key == name) return bytes;
  }
  return {};
}

}  // namespace merivand::testing
