// A character device as the printer: the lp driver's /dev/lpN, a USB
// printer, or any other; what a failed write to it means, from the errno of
// the write and the lp driver's status byte.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "contracts/printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// The lp status byte is not known (a device without the lp ioctls).
inline constexpr int kNoPrinterStatus = -1;

struct PrinterVerdict {
  bool retry = false;  // not ready: try again until the time-out, then report `number`
  int number = 0;
  bool operator==(const PrinterVerdict&) const = default;
};

// `error` is the errno of the failed write (EAGAIN: nothing was accepted);
// `status` the lp status byte or kNoPrinterStatus.
PrinterVerdict JudgeWriteFailure(int error, int status);

// Writes never block for longer than the time-out without progress.
class DevicePort final : public PrinterPort {
 public:
  explicit DevicePort(std::string path, std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override { return cause_; }
  void SetQuestions(PrinterQuestions* questions) override { waits_->Set(questions); }

  const std::string& path() const { return path_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  int Status() const;
  int Fail(int number, const std::string& what);
  std::string path_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<PrinterWaits> waits_ = std::make_shared<PrinterWaits>();
  StopCheck stop_;
  int fd_ = -1;
  std::string cause_;
  int savedAbort_ = -1;  // the driver's abort flag before we set it, to put back at close
};

}  // namespace merivand
