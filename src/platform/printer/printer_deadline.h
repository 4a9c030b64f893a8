// Every wait on a printer has an end: the printer time-out since the last
// progress, the end of the program, or a stop asked for by a signal. Every
// printer wait measures itself by one of these, and a wait or write that
// fails says so in one short line naming the target, for the cause line.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "contracts/printer_port.h"

namespace merivand {

using PrinterClock = std::chrono::steady_clock;

// True once the program is to end at once (a signal, a hang-up): a printer
// wait then gives up within a slice.
using StopCheck = std::function<bool()>;

// What the program's flow does while a printer wait lasts: on the thread
// that set the user's questions, they are told of every slice (the clock goes
// on; the quit key ends the wait); on any other thread (a job ending beside
// the program) nothing. Shared by a port and its jobs, which may outlive it.
class PrinterWaits {
 public:
  // Who hears of the waits from now on, on this thread; nullptr: nobody.
  void Set(PrinterQuestions* questions);
  // On the questions' thread: they are told; true when the user wants out.
  bool UserWantsOut() const;
  // `stop`, and on the questions' thread the user's wish to get out.
  static StopCheck Joined(StopCheck stop, const std::shared_ptr<PrinterWaits>& waits);

 private:
  std::atomic<PrinterQuestions*> questions_{nullptr};
  std::atomic<std::thread::id> flow_{};
};

class PrinterDeadline {
 public:
  // `cutOff`, when given, is a time on PrinterClock (its count since the
  // epoch) after which the wait gives up as well; it must outlive the wait.
  explicit PrinterDeadline(std::chrono::milliseconds timeout, StopCheck stop = nullptr,
                           const std::atomic<PrinterClock::rep>* cutOff = nullptr);

  // The printer took something: the time-out counts anew.
  void Renew() { due_ = PrinterClock::now() + timeout_; }
  bool Passed() const;
  // A stop ended the wait, not the time.
  bool StopAsked() const { return stopAsked_; }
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
  mutable bool stopAsked_ = false;
};

// Writes every byte to a non-blocking `fd` that may stop taking bytes (a
// FIFO, a socket, a pipe): it is waited for until `deadline` passes (24).
// `between`, when given, is asked at every slice and ends the write with its
// non-zero answer (a command that has ended). 0 when all went out.
int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline,
                const std::function<int()>& between = nullptr);

// "20 s", or "100 ms" below a second.
std::string DurationText(std::chrono::milliseconds duration);

// What an errno means for a printer, in a few lower-case words ("no such
// device", "permission denied").
std::string ErrnoText(int error);

// "printer: TARGET: WHAT".
std::string TargetCause(std::string_view target, std::string_view what);

// What a printer error number says of a device or file that took bytes:
// "out of paper", "printer fault", "not ready for 20 s"; `error` is the
// errno behind an I/O error.
std::string WriteFailureText(int number, int error, std::chrono::milliseconds timeout);

}  // namespace merivand
