// The printer port that the MERIVAND_LPT1 setting names.
#pragma once

#include <memory>
#include <string_view>

#include "platform/printer/form_file_guard.h"
#include "platform/printer/platform_printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// What the ports need to know of the program besides the setting.
struct PrinterSurroundings {
  FormFilePlace form;
  StopCheck stop;
};

// Every port gets the setting's time-outs.
std::unique_ptr<PlatformPrinterPort> MakePrinterPort(const PrinterSetting& setting,
                                                     const PrinterSurroundings& around = {});
std::unique_ptr<PlatformPrinterPort> MakePrinterPort(std::string_view setting, const PrinterSurroundings& around = {});

}  // namespace merivand
