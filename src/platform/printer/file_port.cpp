#include "platform/printer/file_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printer/write_before.h"
#include "services/run_time_error.h"

namespace merivand {

FilePort::FilePort(std::string path, FormFilePlace form, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)), form_(std::move(form)), timeout_(timeout), stop_(std::move(stop)) {}

FilePort::~FilePort() { Close(); }

int FilePort::Open() {
  if (fd_ >= 0) return 0;
  if (NamesTheFormFile(path_, form_)) return err::DeviceUnavailable;
  // Non-blocking: a FIFO with no reader fails at once, and one whose reader
  // stops reading is waited for until the time-out, as a printer is.
  int fd = -1;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err::DeviceUnavailable;
  if (IsTheFormFile(fd, form_)) {
    close(fd);
    return err::DeviceUnavailable;
  }
  fd_ = fd;
  return 0;
}

int FilePort::Write(std::string_view bytes) {
  if (fd_ < 0) return err::DeviceIoError;
  PrinterDeadline deadline(timeout_, stop_);
  return WriteBefore(fd_, bytes, deadline);
}

void FilePort::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace merivand
