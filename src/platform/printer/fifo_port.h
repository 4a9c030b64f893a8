// A FIFO as the printer: opened once a page and held across the closings of
// the printer channel inside a print-out, so that one reader gets the whole
// page and its form feed. A page ends after a form feed, after the idle
// time, or when the program ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/paged_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

class FifoPort final : public PagedPort {
 public:
  // A reader that takes no byte for `timeout` is a printer not ready: 24.
  explicit FifoPort(std::string path, std::chrono::milliseconds idle = kSpoolerIdle,
                    std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~FifoPort() override;

  const std::string& path() const { return path_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure, std::string& cause) override;
  std::string path_;
};

}  // namespace merivand
