// A mouse button going down or up on the terminal's screen, once the
// terminal reports the mouse.
#pragma once

#include <cstdint>

namespace merivand {

enum class MouseAction : std::uint8_t { Press, Release };

struct MouseEvent {
  MouseAction action = MouseAction::Press;
  // 1 left, 2 middle, 3 right; 0 on a release that does not say which.
  int button = 1;
  // Screen position, counted from 1.
  int row = 1;
  int column = 1;
  // KeyModifier bits held with the button.
  std::uint8_t mods = 0;
  bool operator==(const MouseEvent&) const = default;
};

}  // namespace merivand
