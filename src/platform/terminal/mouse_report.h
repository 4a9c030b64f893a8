// The mouse reports a terminal sends once reporting is on: the SGR form
// "CSI < b ; x ; y M" (press) or "... m" (release), and the old form
// "CSI M" followed by three bytes, each value plus 32.
#pragma once

#include <optional>
#include <string_view>

#include "contracts/mouse.h"

namespace merivand {

// `parameters`: the bytes between "CSI <" and the final byte. Motion, the
// wheel and buttons past the third give nothing: they are consumed unseen.
std::optional<MouseEvent> SgrMouseReport(std::string_view parameters, bool release);

// `bytes`: the three bytes after "CSI M".
std::optional<MouseEvent> LegacyMouseReport(std::string_view bytes);

// Switches reporting of button presses and releases (mode 1000, no motion, so
// that Shift+drag still selects text) in the SGR form (mode 1006) on or off.
std::string_view MouseReportingSwitch(bool on);

}  // namespace merivand
