// Where the cell screen is shown. The terminal renderer draws it on the
// controlling terminal; tests use a display that shows nothing.
#pragma once

#include "contracts/cell_screen.h"

namespace merivand {

class Display {
 public:
  virtual ~Display() = default;
  // Bring what is shown up to date with the grid (only what changed).
  virtual void Present(const CellScreen& screen) = 0;
  virtual void Beep() = 0;
  // Set by the input side (resize, continue after a stop): the next Present
  // redraws everything.
  virtual void RequestRedraw() {}
};

}  // namespace merivand
