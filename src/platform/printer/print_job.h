// One job of one page, as a paged port sends it: a run of a spooler command,
// a spooler job.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/printer/printer_deadline.h"

namespace merivand {

// One job of one page. Write, Poll and Settle run on the program's thread,
// End once, on a thread of its own, after the last Write.
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  // Sends page bytes; 0 or the printer's error number. A failed job is
  // abandoned by the caller at once.
  virtual int Write(std::string_view bytes) = 0;
  // A job that has ended by itself since: its result (0 or the error number)
  // and true; false while it runs.
  virtual bool Ended(int& result) = 0;
  // The print-out is over: waits until the job has taken what it was given.
  virtual int Settle() { return 0; }
  // A job that failed: stopped at once, so that nothing more reaches the
  // printer.
  virtual void Abandon() = 0;
  // Sends the job off and waits for its end, until `deadline` passes: then
  // it gives up (and, when the program ends, leaves a job alone that is still
  // sending the page).
  virtual int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) = 0;

  // What went wrong at the job's last failure, naming its target.
  const std::string& Cause() const { return cause_; }
  // A word for the user on a job that went well but not as usual (a queue
  // that keeps the page); empty when there is none.
  const std::string& Notice() const { return notice_; }

 protected:
  // Keeps the cause and returns `number`.
  int Fail(int number, std::string cause) {
    cause_ = std::move(cause);
    return number;
  }
  void SetNotice(std::string notice) { notice_ = std::move(notice); }

 private:
  std::string cause_;
  std::string notice_;
};

}  // namespace merivand
