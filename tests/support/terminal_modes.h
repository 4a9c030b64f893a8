// Comparing a terminal's modes: what a program must give back is the flags,
// the control characters and the speeds.
#pragma once

#include <termios.h>

#include <string>

namespace merivand::testing {

// "" when the modes are the same, else each field that differs, as
// "c_lflag 0105073 != 0100000; c_cc[VMIN] 1 != 0; ".
std::string ModesDiff(const termios& want, const termios& got);

}  // namespace merivand::testing
