/*
 * Sorts a failed device write into one worth retrying or one to report at once.
 */
#include "platform/printer/printer_verdict.h"

#include <linux/lp.h>

#include <cerrno>

#include "contracts/run_time_error.h"

namespace merivand {

PrinterVerdict JudgeWriteFailure(int error, int status) {
  const bool known = status != kNoPrinterStatus;
  // The driver's own order: paper out, then off-line, then fault.
  if (error == ENOSPC || (known && (status & LP_POUTPA) != 0)) return {false, err::OutOfPaper};
  if (error == EAGAIN || error == EWOULDBLOCK) return {true, err::DeviceTimeout};
  if (error == EIO && known) {
    // This bit and the next are set when all is well, so zero means trouble.
    if ((status & LP_PSELECD) == 0) return {true, err::DeviceTimeout};
    if ((status & LP_PERRORP) == 0) return {false, err::DeviceFault};
  }
  return {false, err::DeviceIoError};
}

}  // namespace merivand
