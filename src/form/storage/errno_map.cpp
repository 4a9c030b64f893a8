#include "form/storage/errno_map.h"

#include <cerrno>
#include <system_error>

#include "contracts/run_time_error.h"

namespace merivand {

namespace {

// One row per errno; 0 falls back to the step's default below.
struct Row {
  int errnoValue;
  int openForReading;
  int openForWriting;
  int reading;
  int storing;
};

using namespace err;

constexpr Row kTable[] = {
    // A missing name is a missing file for reading; creating one can only fail
    // this way when the directory is gone.
    {ENOENT, FileNotFound, PathNotFound, 0, PathNotFound},
    {ENOTDIR, PathNotFound, PathNotFound, PathNotFound, PathNotFound},
    {ELOOP, PathNotFound, PathNotFound, PathNotFound, PathNotFound},
    {EACCES, PathFileAccessError, PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EPERM, PathFileAccessError, PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EISDIR, PathFileAccessError, PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EEXIST, 0, PathFileAccessError, 0, PathFileAccessError},
    // A read-only file system is the write-protected disk of old.
    {EROFS, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    // Sharing and lock violations.
    {ETXTBSY, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    {EBUSY, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    {EAGAIN, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    {EDEADLK, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    {ENOLCK, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
    {EMFILE, TooManyFiles, TooManyFiles, TooManyFiles, TooManyFiles},
    {ENFILE, TooManyFiles, TooManyFiles, TooManyFiles, TooManyFiles},
    // No room for a new directory entry is a full directory; no room for the
    // bytes is a full disk.
    {EMLINK, 0, TooManyFiles, 0, TooManyFiles},
    {ENOSPC, 0, TooManyFiles, 0, DiskFull},
    {EDQUOT, 0, TooManyFiles, 0, DiskFull},
    {EFBIG, 0, 0, 0, DiskFull},
    {EIO, DeviceIoError, DeviceIoError, DeviceIoError, DeviceIoError},
    {ENOMEDIUM, DiskNotReady, DiskNotReady, DiskNotReady, DiskNotReady},
    {EMEDIUMTYPE, DiskMediaError, DiskMediaError, DiskMediaError, DiskMediaError},
    {EUCLEAN, DiskMediaError, DiskMediaError, DiskMediaError, DiskMediaError},
    {ENAMETOOLONG, BadFileName, BadFileName, BadFileName, BadFileName},
    {EILSEQ, BadFileName, BadFileName, 0, 0},
    {EINVAL, BadFileName, BadFileName, 0, 0},
    {ENXIO, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable},
    {ENODEV, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable},
};

int Pick(const Row& row, FileStep step) {
  switch (step) {
    case FileStep::kOpenForReading:
      return row.openForReading;
    case FileStep::kOpenForWriting:
      return row.openForWriting;
    case FileStep::kReading:
      return row.reading;
    case FileStep::kStoring:
      return row.storing;
  }
  return 0;
}

// Any other refusal to open for reading is a file not found; any other failure
// to open for writing an access refused; anything else while the file is open
// a device failure.
int DefaultFor(FileStep step) {
  switch (step) {
    case FileStep::kOpenForReading:
      return FileNotFound;
    case FileStep::kOpenForWriting:
      return PathFileAccessError;
    case FileStep::kReading:
    case FileStep::kStoring:
      return DeviceIoError;
  }
  return DeviceIoError;
}

}  // namespace

int FileErrorNumber(FileStep step, int errnoValue) {
  for (const Row& row : kTable) {
    if (row.errnoValue != errnoValue) continue;
    const int number = Pick(row, step);
    return number != 0 ? number : DefaultFor(step);
  }
  return DefaultFor(step);
}

std::string SystemErrorText(int errnoValue) {
  std::string text = std::generic_category().message(errnoValue);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace merivand
