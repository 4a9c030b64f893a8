// The spooler's answers as the printer's run-time error numbers:
//   no scheduler, unknown queue                      68 (no printer)
//   queue stopped or not accepting, no answer (20 s) 24 (not ready)
//   a job the spooler refuses or fails               57 or 25 (fault)
#pragma once

namespace merivand {

// The spooler's answer to a refused request (an IPP status), as a printer
// error number; 0 when it says nothing of the printer.
int PrinterErrorOfSpoolerStatus(int ippStatus);

}  // namespace merivand
