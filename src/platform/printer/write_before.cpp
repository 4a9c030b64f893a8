/*
 * Pushes bytes into a non-blocking descriptor, sleeping in poll between refused tries.
 */
#include "platform/printer/write_before.h"

#include <poll.h>

#include <cerrno>

#include "platform/posix/descriptors.h"
#include "services/run_time_error.h"

namespace merivand {

int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline, const std::function<int()>& between) {
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd, bytes);
    if (n > 0) {
      // A write may take only part: if 3 of 10 bytes go out, the other 7 are tried next, with the
      // whole time-out again.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline.Renew();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (between) {
        if (const int failure = between(); failure != 0) return failure;
      }
      const int slice = deadline.SliceMilliseconds();
      if (slice == 0) return err::DeviceTimeout;
      pollfd ready{fd, POLLOUT, 0};
      // The result is not needed: ready, hung up or timed out, the next write finds out.
      poll(&ready, 1, slice);
      continue;
    }
    // A full disk, or the file-size limit (ulimit -f), for a file as the printer.
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? err::OutOfPaper : err::DeviceIoError;
  }
  return 0;
}

}  // namespace merivand
