/*
 * Picks the real port at the first Open or Write and forwards to it from then on; the choice is
 * kept, not made again.
 */
#include "platform/spooler/default_printer_port.h"

#include "platform/posix/printer_ports.h"
#include "platform/spooler/cups_port.h"

namespace merivand {

DefaultPrinterPort::DefaultPrinterPort(Fallback fallback, StopCheck stop)
    : fallback_(std::move(fallback)), stop_(std::move(stop)) {}

PrinterPort& DefaultPrinterPort::Chosen() {
  if (!chosen_) {
    const auto timeout = std::chrono::seconds(kPrinterTimeoutSeconds);
    if (SpoolerHasDefaultDestination(timeout, stop_)) {
      chosen_ = std::make_unique<CupsPort>("", std::chrono::seconds(kSpoolerIdleSeconds), timeout, stop_);
    } else {
      // The fallback must return a port, as it is dereferenced at once.
      chosen_ = fallback_();
    }
  }
  return *chosen_;
}

}  // namespace merivand
