/*
 * Bounds a wait on a printer descriptor by short slices. WriteBefore writes until the descriptor
 * takes no more, then polls for one slice of the deadline and tries again. Accepted bytes renew
 * the deadline, so the time-out measures silence, not the whole transfer.
 */
#include "platform/posix/printer_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/printer_ports.h"
#include "services/run_time_error.h"

namespace merivand {

PrinterDeadline::PrinterDeadline(std::chrono::milliseconds timeout, const StopCheck* stop,
                                 const std::atomic<PrinterClock::rep>* cutOff)
    : timeout_(timeout), due_(PrinterClock::now() + timeout), stop_(stop), cutOff_(cutOff) {}

bool PrinterDeadline::Passed() const { return SliceMilliseconds() == 0; }

int PrinterDeadline::SliceMilliseconds(int slice) const {
  auto end = due_;
  // Loaded at each call, so a cut-off changed during a wait counts from the next slice.
  if (cutOff_ != nullptr) end = std::min(end, PrinterClock::time_point(PrinterClock::duration(cutOff_->load())));
  if (stop_ != nullptr && *stop_ && (*stop_)()) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - PrinterClock::now()).count();
  // Whole milliseconds only: 7.9 ms left gives 7, but 0.9 ms gives 0 and counts as passed.
  return static_cast<int>(std::clamp<long long>(left, 0, slice));
}

int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline, const std::function<int()>& between) {
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline.Renew();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (between) {
        if (const int failure = between(); failure != 0) return failure;
      }
      const int slice = deadline.SliceMilliseconds();
      if (slice == 0) return err::DeviceTimeout;
      pollfd ready{fd, POLLOUT, 0};
      // The result is not needed: the next write finds room or meets the error.
      poll(&ready, 1, slice);
      continue;
    }
    return errno == ENOSPC || errno == EDQUOT ? err::OutOfPaper : err::DeviceIoError;
  }
  return 0;
}

}  // namespace merivand
