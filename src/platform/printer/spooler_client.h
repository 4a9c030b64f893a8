// What the port factory needs of the print spooler's client (cups/), which
// builds on the ports here: the two ports it makes.
#pragma once

#include <memory>

#include "platform/printer/platform_printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// "cups" or "cups:QUEUE": a job a page to that destination.
std::unique_ptr<PlatformPrinterPort> MakeCupsPort(const PrinterSetting& setting, StopCheck stop);

// Unset: the spooler's default destination when a scheduler answers and has
// one, else the device in the setting's target.
std::unique_ptr<PlatformPrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop);

}  // namespace merivand
