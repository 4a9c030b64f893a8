#include "platform/posix/printer_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/spooler/cups_port.h"
#include "platform/spooler/default_printer_port.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr const char* kDefaultDevice = "/dev/lp0";
constexpr const char* kCupsTarget = "cups";
constexpr const char* kCupsQueuePrefix = "cups:";

// A missing device node is still a device: a printer that is switched off or
// unplugged must not become a file of that name.
bool IsDevicePath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISCHR(info.st_mode);
  return path.starts_with("/dev/");
}

}  // namespace

std::unique_ptr<PrinterPort> MakePrinterPort(const std::string& setting, const PrinterSurroundings& around) {
  const auto timeout = std::chrono::seconds(kPrinterTimeoutSeconds);
  const auto idle = std::chrono::seconds(kSpoolerIdleSeconds);
  if (setting.empty()) {
    return std::make_unique<DefaultPrinterPort>(
        [around] {
          return std::make_unique<DevicePort>(kDefaultDevice, std::chrono::seconds(kPrinterTimeoutSeconds),
                                              around.stop);
        },
        around.stop);
  }
  if (setting == kCupsTarget || setting.starts_with(kCupsQueuePrefix)) {
    const std::string queue = setting == kCupsTarget ? "" : setting.substr(std::string_view(kCupsQueuePrefix).size());
    return std::make_unique<CupsPort>(queue, idle, timeout, around.stop);
  }
  if (setting.starts_with('|')) return std::make_unique<SpoolerPort>(setting.substr(1), idle, timeout, around.stop);
  if (IsDevicePath(setting)) return std::make_unique<DevicePort>(setting, timeout, around.stop);
  return std::make_unique<FilePort>(setting, around.form, timeout, around.stop);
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
  PrinterDeadline deadline(timeout_, &stop_);
  return WriteBefore(fd_, bytes, deadline);
}

void FilePort::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace merivand
