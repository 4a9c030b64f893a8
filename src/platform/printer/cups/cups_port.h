// The print spooler as a printer, through its client library: "cups" is the
// spooler's default destination, "cups:QUEUE" that queue; a job a page.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/paged_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

class CupsPort final : public PagedPort {
 public:
  // An empty queue is the default destination.
  CupsPort(std::string queue, std::chrono::milliseconds idle = kSpoolerIdle,
           std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~CupsPort() override;

  const std::string& queue() const { return queue_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure) override;
  bool Blank(std::string_view piece) const override;
  std::string queue_;
  StopCheck stop_;
};

}  // namespace merivand
