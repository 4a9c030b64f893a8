// The three ways the printer port reaches a printer: a character device, a
// file that collects the output, and a spooler command that gets one job per
// page. MakePrinterPort picks one; tests build them directly with short times.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/form_file_guard.h"
#include "platform/posix/paged_port.h"
#include "platform/posix/printer_wait.h"
#include "services/printer_port.h"

namespace merivand {

// How long a device may accept no byte while busy or off-line before a write
// gives up with "Device timeout".
inline constexpr int kPrinterTimeoutSeconds = 20;
// How long a spooler job may see no byte before it is sent off as finished.
inline constexpr int kSpoolerIdleSeconds = 15;

// The lp status byte is not known (a device without the lp ioctls).
inline constexpr int kNoPrinterStatus = -1;

// What a failed write means for the printer.
struct PrinterVerdict {
  bool retry = false;  // not ready: try again until the time-out, then report `number`
  int number = 0;
  bool operator==(const PrinterVerdict&) const = default;
};

// `error` is the errno of the failed write (EAGAIN: nothing was accepted);
// `status` the lp status byte or kNoPrinterStatus.
PrinterVerdict JudgeWriteFailure(int error, int status);

// write(2) that reports a vanished reader as EPIPE without the SIGPIPE that
// would end the program.
ssize_t WriteWithoutSigpipe(int fd, std::string_view bytes);

// A regular file (or anything that is not a device: a FIFO, a socket),
// appended to, never the form file. Writes never block for longer than the
// time-out without progress.
class FilePort final : public PrinterPort {
 public:
  explicit FilePort(std::string path, FormFilePlace form = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(kPrinterTimeoutSeconds),
                    StopCheck stop = nullptr);
  ~FilePort() override;
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FormFilePlace form_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;
  int fd_ = -1;
};

// A character device: the lp driver's /dev/lpN, a USB printer, or any other.
// Writes never block for longer than the time-out without progress.
class DevicePort final : public PrinterPort {
 public:
  explicit DevicePort(std::string path,
                      std::chrono::milliseconds timeout = std::chrono::seconds(kPrinterTimeoutSeconds),
                      StopCheck stop = nullptr);
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;

  const std::string& path() const { return path_; }

 private:
  int Status() const;
  std::string path_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;
  int fd_ = -1;
  int savedAbort_ = -1;  // the driver's abort flag before we set it, to put back at close
};

// "|command": each page is one run of /bin/sh -c command, in a process group
// of its own, the page's bytes on its standard input. A page ends after a form
// feed, after the idle time, or when the program ends; closing the channel
// does not end it, but waits until the command has read what it was sent.
class SpoolerPort final : public PagedPort {
 public:
  // A job that takes no byte for `timeout` is given up: 24, like a device.
  explicit SpoolerPort(std::string command, std::chrono::milliseconds idle = std::chrono::seconds(kSpoolerIdleSeconds),
                       std::chrono::milliseconds timeout = std::chrono::seconds(kPrinterTimeoutSeconds),
                       StopCheck stop = nullptr);
  ~SpoolerPort() override;

  const std::string& command() const { return command_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure) override;
  std::string command_;
  StopCheck stop_;
};

// What the ports need to know of the program besides the setting.
struct PrinterSurroundings {
  FormFilePlace form;
  StopCheck stop;
};

// The port named by the MERIVAND_LPT1 setting: "cups" or "cups:QUEUE" (the
// print spooler), a character device, a regular file (appended to), or
// "|command" (a spooler command, a job a page). Unset: the spooler's default
// destination when a scheduler answers and has one, else /dev/lp0, decided at
// the first print.
std::unique_ptr<PrinterPort> MakePrinterPort(const std::string& setting, const PrinterSurroundings& around = {});

}  // namespace merivand
