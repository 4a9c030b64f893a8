/*
 * Translates a refusal by the scheduler into the program's printer error numbers, with several
 * statuses sharing one number.
 */
#include "platform/printer/cups/spooler_status.h"

#include <cups/ipp.h>

#include "contracts/run_time_error.h"

namespace merivand {

int PrinterErrorOfSpoolerStatus(int ippStatus) {
  switch (static_cast<ipp_status_t>(ippStatus)) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return err::DeviceUnavailable;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
    case IPP_STATUS_ERROR_TIMEOUT:
      return err::DeviceTimeout;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return err::DeviceUnavailable;
    case IPP_STATUS_ERROR_DEVICE:
      return err::DeviceFault;
    // A refusal such as IPP_STATUS_ERROR_FORBIDDEN ends here, so 0 does not mean that the request
    // succeeded.
    default:
      return 0;
  }
}

}  // namespace merivand
