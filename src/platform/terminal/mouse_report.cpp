#include "platform/terminal/mouse_report.h"

#include <array>
#include <cstdint>

#include "contracts/keys.h"

namespace merivand {

namespace {

// Bits of the button code beside the button number (0 to 2; 3 is the old form's release).
constexpr int kShiftBit = 4;
constexpr int kMetaBit = 8;
constexpr int kCtrlBit = 16;
constexpr int kMotionBit = 32;
constexpr int kWheelBits = 64 | 128;
constexpr int kLegacyOffset = 32;
constexpr int kMaxValue = 9999;

std::uint8_t ModsOf(int code) {
  unsigned mods = 0;
  if ((code & kShiftBit) != 0) mods |= ModShift;
  if ((code & kMetaBit) != 0) mods |= ModAlt;
  if ((code & kCtrlBit) != 0) mods |= ModCtrl;
  return static_cast<std::uint8_t>(mods);
}

std::optional<MouseEvent> ButtonEvent(int code, int column, int row, bool release) {
  if ((code & (kMotionBit | kWheelBits)) != 0 || column < 1 || row < 1) return std::nullopt;
  const int number = code & 3;
  MouseEvent event;
  event.action = release || number == 3 ? MouseAction::Release : MouseAction::Press;
  event.button = number == 3 ? 0 : number + 1;
  event.row = row;
  event.column = column;
  event.mods = ModsOf(code);
  return event;
}

}  // namespace

std::optional<MouseEvent> SgrMouseReport(std::string_view parameters, bool release) {
  std::array<int, 3> values{};
  std::size_t n = 0;
  bool digits = false;
  for (const char c : parameters) {
    if (c == ';') {
      if (!digits || ++n == values.size()) return std::nullopt;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      values[n] = values[n] * 10 + (c - '0');
      if (values[n] > kMaxValue) return std::nullopt;
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (n != 2 || !digits) return std::nullopt;
  // The SGR form says which button went up; code 3 there is motion without a button.
  if (!release && (values[0] & 3) == 3) return std::nullopt;
  return ButtonEvent(values[0], values[1], values[2], release);
}

std::optional<MouseEvent> LegacyMouseReport(std::string_view bytes) {
  if (bytes.size() != 3) return std::nullopt;
  auto value = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]) - kLegacyOffset; };
  if (value(0) < 0) return std::nullopt;
  return ButtonEvent(value(0), value(1), value(2), false);
}

std::string_view MouseReportingSwitch(bool on) {
  // Off in the reverse order: a terminal without 1006 is left in neither mode.
  return on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1006l\x1b[?1000l";
}

}  // namespace merivand
