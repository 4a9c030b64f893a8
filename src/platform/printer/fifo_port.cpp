#include "platform/printer/fifo_port.h"

#include <fcntl.h>

#include <cerrno>

#include "contracts/run_time_error.h"
#include "platform/posix/descriptors.h"

namespace merivand {

namespace {

// One page through the FIFO: one opening of it, closed when the page ends;
// the closing is the page's end for the reader.
class FifoJob final : public PrintJob {
 public:
  FifoJob(std::string path, int fd, std::chrono::milliseconds timeout, StopCheck stop)
      : path_(std::move(path)), fd_(fd), timeout_(timeout), stop_(std::move(stop)) {}
  ~FifoJob() override { CloseDescriptor(fd_); }
  FifoJob(const FifoJob&) = delete;
  FifoJob& operator=(const FifoJob&) = delete;

  int Write(std::string_view bytes) override {
    PrinterDeadline deadline(timeout_, stop_);
    const int failure = WriteBefore(fd_, bytes, deadline);
    if (failure != 0) return Fail(failure, TargetCause(path_, WriteFailureText(failure, errno, timeout_)));
    return 0;
  }
  bool Ended(int& /*result*/) override { return false; }
  void Abandon() override { CloseDescriptor(fd_); }
  int End(PrinterDeadline& /*deadline*/, const std::atomic<bool>& /*programEnding*/) override {
    CloseDescriptor(fd_);
    return 0;
  }

 private:
  std::string path_;
  int fd_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;  // a copy: the job may outlive its port while it ends
};

}  // namespace

FifoPort::FifoPort(std::string path, std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), path_(std::move(path)) {}

FifoPort::~FifoPort() = default;

std::unique_ptr<PrintJob> FifoPort::StartJob(int& failure, std::string& cause) {
  // Non-blocking: a FIFO with no reader fails at once, and one whose reader
  // stops reading is waited for until the time-out, as a printer is.
  int fd = -1;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = err::DeviceUnavailable;
    cause = TargetCause(path_, errno == ENXIO ? "nobody reads the FIFO" : ErrnoText(errno));
    return nullptr;
  }
  return std::make_unique<FifoJob>(path_, fd, timeout(), stop());
}

}  // namespace merivand
