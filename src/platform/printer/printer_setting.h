// The MERIVAND_LPT1 setting: which printer stands for LPT1, and how long its
// waits may last. Parsing it asks nothing of the machine but what kind of
// file a path is, through the lookup it is given.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace merivand
