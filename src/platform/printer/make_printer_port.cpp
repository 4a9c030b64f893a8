/*
 * Turns a printer setting into the port that serves its kind. Text is parsed first and then goes
 * the same way: "|lpr" becomes the kind Command with the target "lpr" and ends as a SpoolerPort.
 */
#include "platform/printer/make_printer_port.h"

#include "platform/printer/device_port.h"
#include "platform/printer/fifo_port.h"
#include "platform/printer/file_port.h"
#include "platform/printer/spooler_client.h"
#include "platform/printer/spooler_port.h"

namespace merivand {

std::unique_ptr<PlatformPrinterPort> MakePrinterPort(const PrinterSetting& setting, const PrinterSurroundings& around) {
  switch (setting.kind) {
    case PrinterKind::Default:
      return MakeDefaultPrinterPort(setting, around.stop);
    case PrinterKind::Spooler:
      return MakeCupsPort(setting, around.stop);
    case PrinterKind::Command:
      return std::make_unique<SpoolerPort>(setting.target, setting.idle, setting.timeout, around.stop);
    case PrinterKind::Device:
      return std::make_unique<DevicePort>(setting.target, setting.timeout, around.stop);
    case PrinterKind::Fifo:
      return std::make_unique<FifoPort>(setting.target, setting.idle, setting.timeout, around.stop);
    case PrinterKind::File:
      // Leaves the switch for the FilePort below, which also answers for a value that no case
      // names, so no path ends without a return.
      break;
  }
  // Only the file port gets the form file's place, since it creates and appends to what it opens.
  return std::make_unique<FilePort>(setting.target, around.form, setting.timeout, around.stop);
}

std::unique_ptr<PlatformPrinterPort> MakePrinterPort(std::string_view setting, const PrinterSurroundings& around) {
  return MakePrinterPort(ParsePrinterSetting(setting), around);
}

}  // namespace merivand
