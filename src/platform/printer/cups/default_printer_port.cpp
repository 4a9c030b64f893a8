#include "platform/printer/cups/default_printer_port.h"

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/cups/cups_port.h"
#include "platform/printer/device_port.h"
#include "platform/printer/spooler_client.h"

namespace merivand {

DefaultPrinterPort::DefaultPrinterPort(PrinterSetting setting, Fallback fallback, StopCheck stop)
    : setting_(std::move(setting)), fallback_(std::move(fallback)), stop_(std::move(stop)) {}

PlatformPrinterPort& DefaultPrinterPort::Chosen() {
  if (!chosen_) {
    if (SpoolerHasDefaultDestination(setting_.timeout, stop_)) {
      chosen_ = std::make_unique<CupsPort>("", setting_.idle, setting_.timeout, stop_);
    } else {
      chosen_ = fallback_();
    }
  }
  return *chosen_;
}

bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) return false;
  CupsConnection connection(*cups, timeout, stop);
  return connection.Open() && cups->cupsGetDefault2(connection.http()) != nullptr;
}

std::unique_ptr<PlatformPrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop) {
  return std::make_unique<DefaultPrinterPort>(
      setting, [setting, stop] { return std::make_unique<DevicePort>(setting.target, setting.timeout, stop); }, stop);
}

}  // namespace merivand
