// A printer port as the platform keeps it. The program's core only opens,
// writes and closes the printer; the end of the program, once the terminal is
// given back, is the platform's: it finishes the port.
#pragma once

#include "contracts/printer_port.h"

namespace merivand {

class PlatformPrinterPort : public PrinterPort {
 public:
  // The program has ended: sends an open job off and gives every job still
  // ending a short grace (kJobFinishGrace) at most. Nothing to do for a port
  // without jobs.
  virtual void Finish() {}
};

}  // namespace merivand
