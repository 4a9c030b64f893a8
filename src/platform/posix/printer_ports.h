// The three ways the printer port reaches a printer: a character device, a
// file that collects the output, and a spooler command that gets one job per
// page. MakePrinterPort picks one; tests build them directly with short times.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

// A regular file (or anything that is not a device), appended to.
class FilePort final : public PrinterPort {
 public:
  explicit FilePort(std::string path);
  ~FilePort() override;
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// A character device: the lp driver's /dev/lpN, a USB printer, or any other.
// Writes never block for longer than the time-out without progress.
class DevicePort final : public PrinterPort {
 public:
  explicit DevicePort(std::string path,
                      std::chrono::milliseconds timeout = std::chrono::seconds(kPrinterTimeoutSeconds));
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
  int fd_ = -1;
  int savedAbort_ = -1;  // the driver's abort flag before we set it, to put back at close
};

// "|command": each page is one run of /bin/sh -c command, the page's bytes on
// its standard input. A page ends after a form feed, after the idle time, or
// when the program ends; closing the channel does not end it.
class SpoolerPort final : public PrinterPort {
 public:
  // A job that takes no byte for `timeout` is given up: 24, like a device.
  explicit SpoolerPort(std::string command, std::chrono::milliseconds idle = std::chrono::seconds(kSpoolerIdleSeconds),
                       std::chrono::milliseconds timeout = std::chrono::seconds(kPrinterTimeoutSeconds));
  ~SpoolerPort() override;
  SpoolerPort(const SpoolerPort&) = delete;
  SpoolerPort& operator=(const SpoolerPort&) = delete;

  // A job that failed since the last call is reported here or by Write.
  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override {}
  void Finish() override;

  const std::string& command() const { return command_; }

 private:
  // All below run with mutex_ held.
  int TakeFailure();
  int StartJob();
  int EndJob();
  // A job that stopped taking bytes: stopped, and its input closed.
  void AbandonJob();
  void WatchIdle();

  std::string command_;
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable wake_;
  pid_t pid_ = -1;
  int input_ = -1;  // the job's standard input; -1 between jobs
  std::chrono::steady_clock::time_point lastWrite_{};
  int failure_ = 0;  // a job ended by the idle watcher failed
  bool stopping_ = false;
  std::thread watcher_;  // started with the first job
};

// The port named by the MERIVAND_LPT1 setting: a character device (default
// /dev/lp0), a regular file (appended to), or "|command" (a spooler job a page).
std::unique_ptr<PrinterPort> MakePrinterPort(const std::string& setting);

}  // namespace merivand
