/*
 * Appends a print-out to a file, with two guards that keep the form file from becoming the target.
 * Opening compares names first and then the opened file itself, so that both a form file not yet
 * made and a link to an existing one are refused. Each write runs under a deadline of its own. A
 * failure goes back as an error number, and its text stays in cause_ until the next failure
 * replaces it.
 */
#include "platform/printer/file_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "contracts/run_time_error.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StatOf(const std::string& path, struct stat& info) { return stat(path.c_str(), &info) == 0; }

}  // namespace

bool NamesTheFormFile(const std::string& path, const FormFilePlace& form) {
  if (form.name.empty()) return false;
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!SameIgnoringCase(base, form.name)) return false;
  // "out/a" gives "out", "/a" gives "/" and "a" gives ".". The directories are then compared by
  // device and inode, so two spellings of one directory match; a directory that cannot be looked
  // up counts as no match.
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat there {};
  struct stat home {};
  return StatOf(directory, there) && StatOf(form.directory, home) && SameFile(there, home);
}

bool IsTheFormFile(int fd, const FormFilePlace& form) {
  struct stat target {};
  if (form.name.empty() || fstat(fd, &target) != 0) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(form.directory.c_str()), closedir);
  if (!dir) return false;
  // The search goes through the whole directory because several entries may differ from the name
  // only in case. stat follows symbolic links, and hard links share an inode, so either kind of
  // link is recognised.
  while (const dirent* entry = readdir(dir.get())) {
    struct stat info {};
    if (SameIgnoringCase(entry->d_name, form.name) && StatOf(form.directory + "/" + entry->d_name, info) &&
        SameFile(info, target))
      return true;
  }
  return false;
}

FilePort::FilePort(std::string path, FormFilePlace form, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)),
      form_(std::move(form)),
      timeout_(timeout),
      stop_(PrinterWaits::Joined(std::move(stop), waits_)) {}

FilePort::~FilePort() { Close(); }

int FilePort::Open() {
  if (fd_ >= 0) return 0;
  // Must come before open(), whose O_CREAT would otherwise make the form file when it does not
  // exist yet.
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
  // The -1 makes a second Close, or the destructor after a Close, leave alone a descriptor number
  // that may have been reused.
  fd_ = -1;
}

}  // namespace merivand
