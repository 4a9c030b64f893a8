// A printer that takes one job a page: a run of a command, an opening of a
// FIFO, a spooler job. A job starts at the first printer output, ends after a
// form feed, after the idle time, or at the end of the program. Ending a job
// (waiting for the spooler's answer) happens beside the program, never in its
// way; its failure shows at the next printer output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "contracts/printer_port.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

// How long the end of the program waits for a job that is ending.
inline constexpr std::chrono::milliseconds kJobFinishGrace{2000};

// One job of one page. Write, Ended and Settle run on the program's thread,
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

class PagedPort : public PrinterPort {
 public:
  // `stop` is handed to every job the port starts.
  PagedPort(std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop);
  ~PagedPort() override;
  PagedPort(const PagedPort&) = delete;
  PagedPort& operator=(const PagedPort&) = delete;

  // A failure met since the last output (a job that ended badly) is reported
  // here or by Write.
  int Open() override;
  void NamePage(std::string_view title) override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override;
  std::string TakeNotice() override;
  void SetQuestions(PrinterQuestions* questions) override { waits_->Set(questions); }
  // Sends the open job off and waits for every ending job kJobFinishGrace at most.
  void Finish() override;
  // The page begun is sent off; the drawn page goes as a job of its own.
  int Draw(const DrawnPage& page) override;

  // A page has been begun and not yet sent off.
  bool PageOpen() const;

  std::chrono::milliseconds idle() const { return idle_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 protected:
  const StopCheck& stop() const { return stop_; }
  // The name given for the next page (StartJob's, with the port's lock
  // held); empty when none was given.
  const std::string& pageName() const { return pageName_; }
  // Starts a job for the page; nullptr, the error number and its cause when
  // it cannot.
  virtual std::unique_ptr<PrintJob> StartJob(int& failure, std::string& cause) = 0;
  // A job for a drawn page, with the document it sends in `document`;
  // nullptr, the error number and its cause when it cannot.
  virtual std::unique_ptr<PrintJob> StartDrawnJob(const DrawnPage& /*page*/, std::string& /*document*/, int& failure,
                                                  std::string& /*cause*/) {
    failure = 57;  // Device I/O error: this port draws nothing
    return nullptr;
  }
  // A failure met outside an output (a question the spooler did not answer),
  // for the next output to report.
  void KeepFailure(int failure, const std::string& cause) { Keep(failure, cause); }
  // Bytes that start no page of their own (a form feed with no page open).
  virtual bool Blank(std::string_view /*piece*/) const { return false; }
  // What the bytes of a page are split at: the form feed ends the page.
  static constexpr char kFormFeed = 12;

 private:
  // State shared with the threads that end jobs, which may outlive the port.
  struct Endings;
  // All below run with mutex_ held.
  int TakeFailure();
  // Keeps a failure for the next output.
  void Keep(int failure, const std::string& cause);
  // The job failed: it is given up, and its failure reported now.
  int Drop(int failure);
  void SendOff();
  void WatchIdle();

  std::chrono::milliseconds idle_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<PrinterWaits> waits_ = std::make_shared<PrinterWaits>();
  StopCheck stop_;
  std::shared_ptr<Endings> endings_;
  mutable std::mutex mutex_;
  std::string cause_;   // of the failure last reported
  std::string notice_;  // not taken yet
  std::string pageName_;
  std::condition_variable wake_;
  std::unique_ptr<PrintJob> job_;
  PrinterClock::time_point lastWrite_{};
  bool stopping_ = false;
  bool finished_ = false;
  std::thread watcher_;  // started with the first job
};

}  // namespace merivand
