#include "platform/printer/file_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "contracts/run_time_error.h"
#include "platform/printer/printer_cause.h"
#include "platform/printer/write_before.h"

namespace merivand {

FilePort::FilePort(std::string path, FormFilePlace form, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)), form_(std::move(form)), timeout_(timeout), stop_(std::move(stop)) {}

FilePort::~FilePort() { Close(); }

int FilePort::Open() {
  if (fd_ >= 0) return 0;
  if (NamesTheFormFile(path_, form_)) return Fail(err::DeviceUnavailable, "is the form file");
  // Non-blocking: a FIFO with no reader fails at once, and one whose reader
  // stops reading is waited for until the time-out, as a printer is.
  int fd = -1;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // Created when missing: only a missing directory makes it fail so.
  if (fd < 0) return Fail(err::DeviceUnavailable, errno == ENOENT ? "no such directory" : ErrnoText(errno));
  if (IsTheFormFile(fd, form_)) {
    close(fd);
    return Fail(err::DeviceUnavailable, "is the form file");
  }
  fd_ = fd;
  return 0;
}

int FilePort::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail(err::DeviceIoError, "not open");
  PrinterDeadline deadline(timeout_, stop_);
  const int failure = WriteBefore(fd_, bytes, deadline);
  if (failure != 0) return Fail(failure, WriteFailureText(failure, errno, timeout_));
  return 0;
}

int FilePort::Fail(int number, const std::string& what) {
  cause_ = TargetCause(path_, what);
  return number;
}

void FilePort::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace merivand
