// The steps of a print-out with the program on a screen, for the spooler tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pty_terminal.h"

namespace merivand::spooler {

// The program's printer time-out, and the scheduling slack of a loaded
// machine on top of the times the program keeps.
inline constexpr double kPrinterTimeout = 20;
inline constexpr double kSlack = 5;

inline const std::string kMissingFileMessage = "Didn't Find File { MeriVand.Txt }";

// Presses the key right after a tick of the clock: the screen stands still
// while the form is printed, so the next output comes after the print-out.
// The size of the output at the press; nullopt when the clock does not tick.
std::optional<std::size_t> PressAfterATick(terminal::PtyTerminal& t, std::string_view key);

// The print-out that the key at `mark` started has ended: the program drew again.
bool WaitForThePrintout(terminal::PtyTerminal& t, std::size_t mark, double seconds);

// The missing-file message stands on row 22.
bool MissingFileMessageShown(const terminal::PtyTerminal& t);

}  // namespace merivand::spooler
