// The print spooler as a printer, through its client library: "cups" is the
// spooler's default destination, "cups:QUEUE" that queue. A page is one job of
// UTF-8 text, the PC's characters turned into their Unicode ones, so that the
// spooler's text filter puts every letter and the frame on paper in its
// column. The spooler's answers become the printer's state:
//   no scheduler, unknown queue                      68 (no printer)
//   queue stopped or not accepting, no answer (20 s) 24 (not ready)
//   a job the spooler refuses or fails               57 or 25 (fault)
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/posix/paged_port.h"
#include "platform/posix/printer_wait.h"

namespace merivand {

class CupsPort final : public PagedPort {
 public:
  // An empty queue is the default destination.
  CupsPort(std::string queue, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
           StopCheck stop = nullptr);
  ~CupsPort() override;

  const std::string& queue() const { return queue_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure) override;
  bool Blank(std::string_view piece) const override;
  std::string queue_;
  StopCheck stop_;
};

// The spooler's answer to a refused request, as a printer error number.
int PrinterErrorOfSpoolerStatus(int ippStatus);

// Whether a scheduler answers within `timeout` and has a default destination
// (the user's own choice first, as every spooler client sees it).
bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop);

}  // namespace merivand
