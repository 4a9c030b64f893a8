#include "print/eject_page.h"

#include "session/transfers.h"

namespace merivand {

void EjectPage(Session& s) {
  // 1. The printer's column count does not change.
  s.io.PrinterText("\f");
  // 2. Back into the interrupted step.
  ReturnFromHandler(s);
}

}  // namespace merivand
