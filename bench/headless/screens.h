// The program's own screens as grids, taken from a headless run, so that the
// renderer is measured on what it really draws.
#pragma once

#include "contracts/cell_screen.h"

namespace merivand::bench {

struct ProgramScreens {
  CellScreen main;       // the main screen as first shown
  CellScreen mainLater;  // the same a second later: only the clock differs
  CellScreen entry;      // the entry screen waiting for the first value
};

const ProgramScreens& Screens();

}  // namespace merivand::bench
