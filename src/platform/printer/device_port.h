// A character device as the printer: the lp driver's /dev/lpN, a USB
// printer, or any other.
#pragma once

#include <chrono>
#include <string>

#include "platform/printer/platform_printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// Writes never block for longer than the time-out without progress.
class DevicePort final : public PlatformPrinterPort {
 public:
  explicit DevicePort(std::string path, std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override { return cause_; }

  const std::string& path() const { return path_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  int Status() const;
  int Fail(int number, const std::string& what);
  std::string path_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;
  int fd_ = -1;
  std::string cause_;
  int savedAbort_ = -1;  // the driver's abort flag before we set it, to put back at close
};

}  // namespace merivand
