// Every wait on a printer has an end: the printer time-out since the last
// progress, the end of the program, or a stop asked for by a signal.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>

namespace merivand {

using PrinterClock = std::chrono::steady_clock;

// True once the program is to end at once (a signal, a hang-up): a printer
// wait then gives up within a slice.
using StopCheck = std::function<bool()>;

class PrinterDeadline {
 public:
  // `stop` and `cutOff` may be null; `cutOff` is a time on PrinterClock
  // (its count since the epoch) after which the wait gives up as well.
  explicit PrinterDeadline(std::chrono::milliseconds timeout, const StopCheck* stop = nullptr,
                           const std::atomic<PrinterClock::rep>* cutOff = nullptr);

  // The printer took something: the time-out counts anew.
  void Renew() { due_ = PrinterClock::now() + timeout_; }
  bool Passed() const;
  // How long the next slice of the wait may last, in milliseconds: at most
  // `slice`, and 0 once the wait is over.
  int SliceMilliseconds(int slice = 20) const;

 private:
  std::chrono::milliseconds timeout_;
  PrinterClock::time_point due_;
  const StopCheck* stop_;
  const std::atomic<PrinterClock::rep>* cutOff_;
};

// Writes every byte to a non-blocking `fd`: a FIFO, a socket or a pipe that
// stops taking bytes is waited for until `deadline` passes (24). `between`,
// when given, is asked at every slice and ends the write with its non-zero
// answer (a command that has ended). 0 when all went out.
int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline,
                const std::function<int()>& between = nullptr);

}  // namespace merivand
