#include "console/key_text.h"

namespace merivand {

namespace {

// Offsets of the shifted, controlled and alternate function keys F1..F10.
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
// F11 and F12 are extended keys with codes of their own, each modifier two on.
constexpr std::uint8_t kF11 = 133;

std::uint8_t FunctionKeyCode(std::uint8_t s, std::uint8_t mods) {
  if (s >= scan::F1 && s <= scan::F10) {
    const auto n = static_cast<std::uint8_t>(s - scan::F1);
    if ((mods & ModAlt) != 0) return kAltF1 + n;
    if ((mods & ModCtrl) != 0) return kCtrlF1 + n;
    if ((mods & ModShift) != 0) return kShiftF1 + n;
    return s;
  }
  const auto n = static_cast<std::uint8_t>(s - scan::F11);
  if ((mods & ModAlt) != 0) return kF11 + 6 + n;
  if ((mods & ModCtrl) != 0) return kF11 + 4 + n;
  if ((mods & ModShift) != 0) return kF11 + 2 + n;
  return kF11 + n;
}

std::uint8_t ControlledEditingKey(std::uint8_t s) {
  switch (s) {
    case scan::Left:
      return 115;
    case scan::Right:
      return 116;
    case scan::End:
      return 117;
    case scan::PgDn:
      return 118;
    case scan::Home:
      return 119;
    case scan::PgUp:
      return 132;
    default:
      return s;
  }
}

}  // namespace

std::uint8_t ReportedScanCode(const KeyPress& key) {
  const std::uint8_t s = key.scan;
  if (IsFunctionKey(s)) {
    return FunctionKeyCode(s, key.mods);
  }
  if ((key.mods & ModCtrl) != 0) return ControlledEditingKey(s);
  // Alt with the top row's 1..0, - and = has codes of its own.
  constexpr std::uint8_t kDigit1 = 2;
  constexpr std::uint8_t kEquals = 13;
  constexpr std::uint8_t kAlt1 = 120;
  if ((key.mods & ModAlt) != 0 && s >= kDigit1 && s <= kEquals) return static_cast<std::uint8_t>(kAlt1 + s - kDigit1);
  return s;
}

std::string KeyText(const KeyPress& key) {
  if (key.refused) return {};
  if (key.ch != 0) return std::string(1, static_cast<char>(key.ch));
  return std::string{'\0', static_cast<char>(ReportedScanCode(key))};
}

}  // namespace merivand
