#include "platform/printer/device_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "contracts/run_time_error.h"
#include "platform/posix/descriptors.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

namespace {

// How long one wait for a busy device lasts; the lp driver cannot be polled
// (it always says ready), so after a false "ready" the wait is a plain sleep.
constexpr int kRetrySliceMilliseconds = 50;

}  // namespace

PrinterVerdict JudgeWriteFailure(int error, int status) {
  const bool known = status != kNoPrinterStatus;
  // The driver's own order: paper out, then off-line, then fault.
  if (error == ENOSPC || (known && (status & LP_POUTPA) != 0)) return {false, err::OutOfPaper};
  if (error == EAGAIN || error == EWOULDBLOCK) return {true, err::DeviceTimeout};
  if (error == EIO && known) {
    if ((status & LP_PSELECD) == 0) return {true, err::DeviceTimeout};
    if ((status & LP_PERRORP) == 0) return {false, err::DeviceFault};
  }
  return {false, err::DeviceIoError};
}

DevicePort::DevicePort(std::string path, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)), timeout_(timeout), stop_(PrinterWaits::Joined(std::move(stop), waits_)) {}

DevicePort::~DevicePort() { Close(); }

int DevicePort::Open() {
  if (fd_ >= 0) return 0;
  int fd = -1;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(err::DeviceUnavailable, ErrnoText(errno));
  fd_ = fd;
  // Let the lp driver report a printer error instead of retrying inside the
  // write forever. Other devices refuse these ioctls, which is fine.
  // The flag outlives our use of the device, so it is put back at close when
  // the driver tells what it was.
  int flags = 0;
  if (ioctl(fd_, LPGETFLAGS, &flags) == 0) savedAbort_ = (flags & LP_ABORT) != 0 ? 1 : 0;
  ioctl(fd_, LPABORT, 1);
  return 0;
}

int DevicePort::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail(err::DeviceIoError, "not open");
  PrinterDeadline deadline(timeout_, stop_);
  bool readyLied = false;  // the last poll said ready, yet nothing went out
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd_, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline.Renew();
      readyLied = false;
      continue;
    }
    const int error = n < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    const PrinterVerdict verdict = JudgeWriteFailure(error, Status());
    if (!verdict.retry || deadline.Passed())
      return Fail(verdict.number, WriteFailureText(verdict.number, error, timeout_));
    if (readyLied) deadline.Sleep(kRetrySliceMilliseconds);
    pollfd target{fd_, POLLOUT, 0};
    readyLied = poll(&target, 1, deadline.SliceMilliseconds(kRetrySliceMilliseconds)) > 0;
  }
  return 0;
}

void DevicePort::Close() {
  if (fd_ < 0) return;
  if (savedAbort_ >= 0) ioctl(fd_, LPABORT, savedAbort_);
  savedAbort_ = -1;
  close(fd_);
  fd_ = -1;
}

int DevicePort::Fail(int number, const std::string& what) {
  cause_ = TargetCause(path_, what);
  return number;
}

int DevicePort::Status() const {
  int status = 0;
  return ioctl(fd_, LPGETSTATUS, &status) == 0 ? status : kNoPrinterStatus;
}

}  // namespace merivand
