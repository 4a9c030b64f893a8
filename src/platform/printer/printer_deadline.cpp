/*
 * Measures a wait in short slices. Each slice asks the stop check and reads the cut-off again, so
 * a stop or a cut-off set by another thread ends a wait already under way.
 */
#include "platform/printer/printer_deadline.h"

#include <poll.h>

#include <algorithm>

namespace merivand {

PrinterDeadline::PrinterDeadline(std::chrono::milliseconds timeout, StopCheck stop,
                                 const std::atomic<PrinterClock::rep>* cutOff)
    : timeout_(timeout), due_(PrinterClock::now() + timeout), stop_(std::move(stop)), cutOff_(cutOff) {}

bool PrinterDeadline::Passed() const { return SliceMilliseconds() == 0; }

PrinterClock::time_point PrinterDeadline::Due() const {
  if (cutOff_ == nullptr) return due_;
  return std::min(due_, PrinterClock::time_point(PrinterClock::duration(cutOff_->load())));
}

int PrinterDeadline::SliceMilliseconds(int slice) const {
  if (stop_ && stop_()) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Due() - PrinterClock::now()).count();
  // With the default slice, 5000 ms left gives 20, 7 ms gives 7 and an overdue wait 0; less than a
  // whole millisecond also counts as over.
  return static_cast<int>(std::clamp<long long>(left, 0, slice));
}

bool PrinterDeadline::Sleep(int slice) const {
  const int milliseconds = SliceMilliseconds(slice);
  if (milliseconds == 0) return false;
  // Without descriptors poll is a plain sleep; a signal may cut it short, and the result is still
  // true.
  poll(nullptr, 0, milliseconds);
  return true;
}

}  // namespace merivand
