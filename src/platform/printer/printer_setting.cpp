/*
 * Turns a printer setting into a port in two steps. ParsePrinterSetting recognises the spooler and
 * command forms by their text alone and asks the lookup only about what is left, a path.
 * MakePrinterPort then builds the port for the resulting kind, handing on the time-outs and the
 * stop check.
 */
#include "platform/printer/printer_setting.h"

#include <sys/stat.h>

#include "platform/printer/command_port.h"
#include "platform/printer/device_port.h"
#include "platform/printer/fifo_port.h"
#include "platform/printer/file_port.h"
#include "platform/printer/pdf_file_port.h"

namespace merivand {

namespace {

constexpr std::string_view kSpooler = "cups";
constexpr std::string_view kSpoolerQueuePrefix = "cups:";

}  // namespace

PathKind LookUpPath(const std::string& path) {
  struct stat info {};
  // Every failure of stat counts as Missing, also a directory that may not be searched. Links are
  // followed, so a link to a character device is a device.
  if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISCHR(info.st_mode)) return PathKind::CharacterDevice;
  return S_ISFIFO(info.st_mode) ? PathKind::Fifo : PathKind::Other;
}

PrinterSetting ParsePrinterSetting(std::string_view setting, const PathLookup& lookup) {
  PrinterSetting parsed;
  if (setting.empty()) return parsed;
  // "cups" must match whole, so "cupsfile" is a path. "cups:laser" gives the target "laser", and
  // "cups:" an empty one, just as "cups" does.
  if (setting == kSpooler || setting.starts_with(kSpoolerQueuePrefix)) {
    parsed.kind = PrinterKind::Spooler;
    parsed.target = setting == kSpooler ? "" : std::string(setting.substr(kSpoolerQueuePrefix.size()));
    return parsed;
  }
  if (setting.starts_with('|')) {
    parsed.kind = PrinterKind::Command;
    parsed.target = std::string(setting.substr(1));
    return parsed;
  }
  parsed.target = std::string(setting);
  // A missing device node is still a device: a printer that is switched off
  // or unplugged must not become a file of that name.
  const PathKind kind = lookup(parsed.target);
  // A missing "/dev/lp0" is a device and a missing "out.txt" a file, but a regular file that
  // exists under /dev/ is a file.
  const bool device = kind == PathKind::CharacterDevice || (kind == PathKind::Missing && setting.starts_with("/dev/"));
  parsed.kind = device ? PrinterKind::Device : kind == PathKind::Fifo ? PrinterKind::Fifo : PrinterKind::File;
  // Tested last and only for files, so a FIFO named "page.pdf" stays a FIFO.
  if (parsed.kind == PrinterKind::File && NamesAPdfFile(parsed.target)) parsed.kind = PrinterKind::PdfFile;
  return parsed;
}

std::unique_ptr<PrinterPort> MakePrinterPort(const PrinterSetting& setting, const PrinterSurroundings& around) {
  switch (setting.kind) {
    case PrinterKind::Default:
      return MakeDefaultPrinterPort(setting, around.stop);
    case PrinterKind::Spooler:
      return MakeCupsPort(setting, around.stop);
    case PrinterKind::Command:
      return std::make_unique<CommandPort>(setting.target, setting.idle, setting.timeout, around.stop);
    case PrinterKind::Device:
      return std::make_unique<DevicePort>(setting.target, setting.timeout, around.stop);
    case PrinterKind::Fifo:
      return std::make_unique<FifoPort>(setting.target, setting.idle, setting.timeout, around.stop);
    case PrinterKind::PdfFile:
      return std::make_unique<PdfFilePort>(setting.target, around.form, setting.timeout, around.stop);
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case PrinterKind::File:
      break;
  }
  return std::make_unique<FilePort>(setting.target, around.form, setting.timeout, around.stop);
}

std::unique_ptr<PrinterPort> MakePrinterPort(std::string_view setting, const PrinterSurroundings& around) {
  return MakePrinterPort(ParsePrinterSetting(setting), around);
}

}  // namespace merivand
