// One job of the print spooler for one page: UTF-8 text, the PC's
// characters turned into their Unicode ones, so that the spooler's text
// filter puts every letter and the frame on paper in its column.
#pragma once

#include <chrono>
#include <string>

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/cups/password_prompt.h"
#include "platform/printer/print_job.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

class CupsJob final : public PrintJob {
 public:
  // The stop check is kept by the job: it may outlive its port while it ends.
  CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop, PasswordPrompt prompt);

  // Connects, finds the destination (an empty name: the default one) with
  // its saved options, creates the job and starts its document: 0 or the
  // printer's error number.
  int Begin(const std::string& destination);

  int Write(std::string_view bytes) override;
  bool Ended(int& /*result*/) override { return false; }
  // The scheduler drops a job whose connection closes before its end.
  void Abandon() override { connection_.Close(); }
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  // "printer: WHAT".
  int FailWith(int number, const std::string& what);
  // A request the scheduler refused: its own word, or no answer in time.
  int Refused(int otherwise);

  CupsConnection connection_;
  std::chrono::milliseconds timeout_;
  std::string queue_;
  std::string text_;
  int id_ = 0;
};

}  // namespace merivand
