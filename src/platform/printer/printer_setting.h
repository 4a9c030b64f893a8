// The MERIVAND_LPT1 setting: which printer stands for LPT1, how long its
// waits may last, and the port it names. Parsing it asks nothing of the
// machine but what kind of file a path is, through the lookup it is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "contracts/printer_port.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

// How long a printer may take no byte (or a spooler give no answer) before
// the output gives up with "Device timeout".
inline constexpr std::chrono::milliseconds kPrinterTimeout = std::chrono::seconds(20);
// How long a spooler or command job may see no byte before it is sent off as
// finished.
inline constexpr std::chrono::milliseconds kSpoolerIdle = std::chrono::seconds(15);
// The printer when nothing else is found.
inline constexpr const char* kDefaultPrinterDevice = "/dev/lp0";

enum class PrinterKind {
  Default,  // unset: the spooler's default destination when there is one, else the device in `target`
  Spooler,  // "cups" (target empty: the default destination) or "cups:QUEUE"
  Command,  // "|command": the command in `target`, one run a page
  Device,   // a character device, or a missing node under /dev/
  Fifo,     // a FIFO: one opening a page, so that one reader gets the whole page
  PdfFile,  // a file whose name ends in .pdf: the pages drawn as a PDF, replaced whole
  File,     // anything else: a file appended to
};

struct PrinterSetting {
  PrinterKind kind = PrinterKind::Default;
  std::string target = kDefaultPrinterDevice;
  std::chrono::milliseconds timeout = kPrinterTimeout;
  // For the kinds that send a page as a job.
  std::chrono::milliseconds idle = kSpoolerIdle;
  bool operator==(const PrinterSetting&) const = default;
};

enum class PathKind { Missing, CharacterDevice, Fifo, Other };
using PathLookup = std::function<PathKind(const std::string& path)>;

// The kind of the file at `path` on this machine.
PathKind LookUpPath(const std::string& path);

PrinterSetting ParsePrinterSetting(std::string_view setting, const PathLookup& lookup = LookUpPath);

// Where the program keeps its form file (a name matched regardless of ASCII
// case, as the form file is). An empty name guards nothing.
struct FormFilePlace {
  std::string directory = ".";
  std::string name;
};

// What the ports need to know of the program besides the setting.
struct PrinterSurroundings {
  FormFilePlace form;
  StopCheck stop;
};

// The port the setting names; every port gets the setting's time-outs.
std::unique_ptr<PrinterPort> MakePrinterPort(const PrinterSetting& setting, const PrinterSurroundings& around = {});
std::unique_ptr<PrinterPort> MakePrinterPort(std::string_view setting, const PrinterSurroundings& around = {});

// The two ports of the spooler client (cups/), which builds on the ports here.
// "cups" or "cups:QUEUE": a job a page to that destination.
std::unique_ptr<PrinterPort> MakeCupsPort(const PrinterSetting& setting, StopCheck stop);
// Unset: the spooler's default destination when a scheduler answers and has
// one, else the device in the setting's target.
std::unique_ptr<PrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop);

}  // namespace merivand
