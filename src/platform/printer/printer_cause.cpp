/*
 * Turns printer error numbers and errno values into short phrases for the cause line.
 * WriteFailureText chooses by error number first and falls back on ErrnoText for numbers without a
 * phrase of their own; TargetCause puts the target in front of such a phrase.
 */
#include "platform/printer/printer_cause.h"

#include <cerrno>
#include <cstring>

#include "services/run_time_error.h"

namespace merivand {

std::string DurationText(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  // Only whole seconds are shown as seconds, so nothing is rounded away: 20000 gives "20 s", 1500
  // stays "1500 ms".
  if (count >= 1000 && count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

std::string ErrnoText(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
      return "no such device";
    case ENXIO:
      return "no such device or nobody reading it";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "read-only file system";
    case EISDIR:
      return "is a directory";
    case EBUSY:
      return "busy";
    case EPIPE:
      return "the reader has gone";
    case ENOSPC:
      return "no space left";
    default:
      break;
  }
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string TargetCause(std::string_view target, std::string_view what) {
  std::string cause = "printer: ";
  cause += target;
  cause += ": ";
  cause += what;
  return cause;
}

std::string WriteFailureText(int number, int error, std::chrono::milliseconds timeout) {
  switch (number) {
    case err::OutOfPaper:
      if (error == EFBIG) return "the file size limit is reached (ulimit -f)";
      // One error number covers a full disk and an empty tray; the errno tells them apart.
      return error == ENOSPC || error == EDQUOT ? "no space left" : "out of paper";
    case err::DeviceTimeout:
      return "not ready for " + DurationText(timeout);
    case err::DeviceFault:
      return "printer fault";
    default:
      // An errno of 0 would read as success, so EIO stands in for it.
      return ErrnoText(error != 0 ? error : EIO);
  }
}

}  // namespace merivand
