// One job of the print spooler for one page: UTF-8 text, the PC's
// characters turned into their Unicode ones, so that the spooler's text
// filter puts every letter and the frame on paper in its column.
#pragma once

#include <chrono>
#include <string>

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/print_job.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

class CupsJob final : public PrintJob {
 public:
  // The stop check is kept by the job: it may outlive its port while it ends.
  CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop);

  // Connects, asks for the queue's state, creates the job and starts its
  // document: 0 or the printer's error number. An empty queue is the
  // scheduler's default destination.
  int Begin(const std::string& queue);

  int Write(std::string_view bytes) override;
  bool Ended(int& /*result*/) override { return false; }
  // The scheduler drops a job whose connection closes before its end.
  void Abandon() override { connection_.Close(); }
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  // The queue's state: a stopped queue, or one that takes no jobs, is a
  // printer that is not ready.
  int AskReady();

  CupsConnection connection_;
  std::string queue_;
  std::string text_;
  int id_ = 0;
};

}  // namespace merivand
