// The printer behind the printer channel: a byte sink that can fail with the
// printer's run-time error numbers (68, 24, 25, 27, 57); 0 is success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contracts/drawing.h"

namespace merivand {

// What a printer may need to ask the user, asked on the program's own
// screen while the printer output waits.
class PrinterQuestions {
 public:
  virtual ~PrinterQuestions() = default;
  // USER's password on HOST, typed unseen; none when the user gives up. Asked
  // only on the program's flow, inside a printer output.
  virtual std::optional<std::string> AskPassword(const std::string& user, const std::string& host) = 0;
  // The printer output waits (a scheduler that has not answered, a printer
  // that takes nothing): called on the program's flow at every slice of the
  // wait, so that the clock goes on. True when the user wants out (the quit
  // key): the wait then gives up its page.
  virtual bool Waiting() { return false; }
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The channel opens the port on its first output after start or a close.
  virtual int Open() = 0;
  // Sends the bytes unchanged; returns once all were accepted or one failed.
  virtual int Write(std::string_view bytes) = 0;
  // The channel was closed (CloseAllFiles, also at the end of the program).
  // Not a page or job boundary.
  virtual void Close() = 0;
  // What went wrong at the last failed Open or Write, in one short line that
  // names the target; empty when there is nothing to add to the number.
  virtual std::string Cause() const { return {}; }
  // A word for the user about a print-out that went well but not as usual
  // (a queue that keeps the page until it is started again), once; empty
  // when there is none.
  virtual std::string TakeNotice() { return {}; }
  // The name of the job that the next page starts, where the printer names
  // its jobs (the spooler's job title); a page already begun keeps its own.
  virtual void NamePage(std::string_view /*title*/) {}
  // Whether the port draws a page itself (a PDF), so that a card goes to Draw
  // with square modules rather than as text lines. A spooler's port asks the
  // queue, within the printer's time-out.
  virtual bool TakesDrawing() { return false; }
  // `page` as a page of its own: the page begun is ended first. 0 or the
  // printer's error number, as Write.
  virtual int Draw(const DrawnPage& /*page*/) { return 57; }  // Device I/O error: it cannot
  // Who answers the printer's questions from now on; nullptr: nobody, a
  // question is refused.
  virtual void SetQuestions(PrinterQuestions* /*questions*/) {}
  // The program has ended and the terminal is given back: a port with jobs
  // sends the open one off and gives every job still ending a short grace.
  // The platform calls it, never the core.
  virtual void Finish() {}
};

}  // namespace merivand
