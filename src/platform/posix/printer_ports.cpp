#include "platform/posix/printer_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr const char* kDefaultDevice = "/dev/lp0";

// A missing device node is still a device: a printer that is switched off or
// unplugged must not become a file of that name.
bool IsDevicePath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISCHR(info.st_mode);
  return path.starts_with("/dev/");
}

}  // namespace

std::unique_ptr<PrinterPort> MakePrinterPort(const std::string& setting) {
  const std::string target = setting.empty() ? kDefaultDevice : setting;
  if (target.starts_with('|')) return std::make_unique<SpoolerPort>(target.substr(1));
  if (IsDevicePath(target)) return std::make_unique<DevicePort>(target);
  return std::make_unique<FilePort>(target);
}

ssize_t WriteWithoutSigpipe(int fd, std::string_view bytes) {
  // A SIGPIPE raised by write goes to the writing thread: block it here, and
  // take it off the pending set before unblocking, unless it was pending before.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);

  const ssize_t n = write(fd, bytes.data(), bytes.size());
  const int error = errno;

  // A write cut short by the reader leaving returns a count, yet raises it too.
  sigpending(&pending);
  if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
    const timespec now{};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return n;
}

FilePort::FilePort(std::string path) : path_(std::move(path)) {}

FilePort::~FilePort() { Close(); }

int FilePort::Open() {
  if (fd_ >= 0) return 0;
  // Non-blocking only for the open: a FIFO with no reader then fails at once
  // instead of holding the program.
  int fd = -1;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err::DeviceUnavailable;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return 0;
}

int FilePort::Write(std::string_view bytes) {
  if (fd_ < 0) return err::DeviceIoError;
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd_, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == ENOSPC || errno == EDQUOT) ? err::OutOfPaper : err::DeviceIoError;
    }
  }
  return 0;
}

void FilePort::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace merivand
