/*
 * Carries a page into a FIFO: Start opens it and returns a job, Write sends the bytes, and closing
 * the descriptor tells the reader that the page is over. The opening is done outside the
 * constructor, so a failure can be reported as a number and a cause with no job made.
 */
#include "platform/printer/fifo_job.h"

#include <fcntl.h>

#include <cerrno>

#include "contracts/run_time_error.h"
#include "platform/posix/descriptors.h"
#include "platform/printer/printer_cause.h"
#include "platform/printer/write_before.h"

namespace merivand {

std::unique_ptr<FifoJob> FifoJob::Start(const std::string& path, std::chrono::milliseconds timeout, StopCheck stop,
                                        int& failure, std::string& cause) {
  // Non-blocking: a FIFO with no reader fails at once, and one whose reader
  // stops reading is waited for until the time-out, as a printer is.
  int fd = -1;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = err::DeviceUnavailable;
    // ENXIO is what a non-blocking open for writing gives when the FIFO has no reader.
    cause = TargetCause(path, errno == ENXIO ? "nobody reads the FIFO" : ErrnoText(errno));
    return nullptr;
  }
  return std::unique_ptr<FifoJob>(new FifoJob(path, fd, timeout, std::move(stop)));
}

FifoJob::FifoJob(std::string path, int fd, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)), fd_(fd), timeout_(timeout), stop_(std::move(stop)) {}

FifoJob::~FifoJob() { CloseDescriptor(fd_); }

int FifoJob::Write(std::string_view bytes) {
  // The deadline is made anew in each call, so time spent between writes does not count against
  // it.
  PrinterDeadline deadline(timeout_, stop_);
  const int failure = WriteBefore(fd_, bytes, deadline);
  // The text is built from errno, so nothing that could change it may come between WriteBefore and
  // this line.
  if (failure != 0) return Fail(failure, TargetCause(path_, WriteFailureText(failure, errno, timeout_)));
  return 0;
}

void FifoJob::Abandon() { CloseDescriptor(fd_); }

// Closing needs no waiting, so the deadline goes unused and the result is always 0.
int FifoJob::End(PrinterDeadline& /*deadline*/, const std::atomic<bool>& /*programEnding*/) {
  CloseDescriptor(fd_);
  return 0;
}

}  // namespace merivand
