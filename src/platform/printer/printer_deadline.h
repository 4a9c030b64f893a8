// Every wait on a printer has an end: the printer time-out since the last
// progress, the end of the program, or a stop asked for by a signal. Every
// printer wait measures itself by one of these.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace merivand {

using PrinterClock = std::chrono::steady_clock;

// True once the program is to end at once (a signal, a hang-up): a printer
// wait then gives up within a slice.
using StopCheck = std::function<bool()>;

class PrinterDeadline {
 public:
  // `cutOff`, when given, is a time on PrinterClock (its count since the
  // epoch) after which the wait gives up as well; it must outlive the wait.
  explicit PrinterDeadline(std::chrono::milliseconds timeout, StopCheck stop = nullptr,
                           const std::atomic<PrinterClock::rep>* cutOff = nullptr);

  // The printer took something: the time-out counts anew.
  void Renew() { due_ = PrinterClock::now() + timeout_; }
  bool Passed() const;
  // How long the next slice of the wait may last, in milliseconds: at most
  // `slice`, and 0 once the wait is over.
  int SliceMilliseconds(int slice = 20) const;
  // Sleeps for the next slice; false once the wait is over.
  bool Sleep(int slice = 20) const;
  // When the wait ends unless the printer moves or a stop comes first.
  PrinterClock::time_point Due() const;

 private:
  std::chrono::milliseconds timeout_;
  PrinterClock::time_point due_;
  StopCheck stop_;
  const std::atomic<PrinterClock::rep>* cutOff_;
};

}  // namespace merivand
