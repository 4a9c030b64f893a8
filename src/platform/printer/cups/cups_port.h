// The print spooler as a printer, through its client library: "cups" is the
// user's default destination, "cups:QUEUE" or "cups:QUEUE/INSTANCE" that
// one; a job a page, with the destination's saved options.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/paged_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

class CupsPort final : public PagedPort {
 public:
  // An empty destination is the default one, looked up at every page.
  CupsPort(std::string destination, std::chrono::milliseconds idle = kSpoolerIdle,
           std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~CupsPort() override;

  void SetQuestions(PrinterQuestions* questions) override {
    PagedPort::SetQuestions(questions);
    questions_ = questions;
  }

  // The destination's queue takes PDF (it is asked), and cairo is there to
  // draw it.
  bool TakesDrawing() override;

  const std::string& queue() const { return destination_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure, std::string& cause) override;
  // A PDF job of the drawn page.
  std::unique_ptr<PrintJob> StartDrawnJob(const DrawnPage& page, std::string& document, int& failure,
                                          std::string& cause) override;
  bool Blank(std::string_view piece) const override;
  // A job begun to the destination: text, or the PDF the program draws.
  std::unique_ptr<PrintJob> BeginJob(bool drawn, int& failure, std::string& cause);
  std::string destination_;
  std::atomic<PrinterQuestions*> questions_{nullptr};
  std::weak_ptr<KeptPassword> kept_;
};

}  // namespace merivand
