/*
 * Bounds waits on a printer in time and writes bytes under such a bound. PrinterDeadline cuts a
 * wait into slices: SliceMilliseconds asks the stop check first, then measures the time left, and
 * Passed and Sleep both go through it. WriteBefore loops on those slices and renews the time-out
 * whenever bytes go out. PrinterWaits::Joined folds the user's wish to leave into a stop check.
 * The remaining functions word a failure.
 */
#include "platform/printer/printer_deadline.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "contracts/run_time_error.h"
#include "platform/posix/descriptors.h"

namespace merivand {

void PrinterWaits::Set(PrinterQuestions* questions) {
  // The calling thread becomes the one that is asked, so Set belongs on the thread that answers
  // the questions.
  flow_ = std::this_thread::get_id();
  questions_ = questions;
}

bool PrinterWaits::UserWantsOut() const {
  // Other threads leave here before questions_ is read, so Waiting never runs on a job's thread.
  if (std::this_thread::get_id() != flow_.load()) return false;
  PrinterQuestions* questions = questions_.load();
  return questions != nullptr && questions->Waiting();
}

StopCheck PrinterWaits::Joined(StopCheck stop, const std::shared_ptr<PrinterWaits>& waits) {
  // An empty `stop` is skipped, and one that says yes ends the check before the questions are
  // told. The captured shared_ptr keeps the waits alive as long as the check exists.
  return [stop = std::move(stop), waits] { return (stop && stop()) || waits->UserWantsOut(); };
}

PrinterDeadline::PrinterDeadline(std::chrono::milliseconds timeout, StopCheck stop,
                                 const std::atomic<PrinterClock::rep>* cutOff)
    : timeout_(timeout), due_(PrinterClock::now() + timeout), stop_(std::move(stop)), cutOff_(cutOff) {}

bool PrinterDeadline::Passed() const { return SliceMilliseconds() == 0; }

PrinterClock::time_point PrinterDeadline::Due() const {
  if (cutOff_ == nullptr) return due_;
  // The cut-off is read anew at each call, so a change to it counts from the next slice. Renew
  // moves only due_, so progress cannot carry a wait past the cut-off.
  return std::min(due_, PrinterClock::time_point(PrinterClock::duration(cutOff_->load())));
}

int PrinterDeadline::SliceMilliseconds(int slice) const {
  if (stop_ && stop_()) {
    stopAsked_ = true;
    return 0;
  }
  // The cast drops fractions: 7.9 ms left gives 7, and under 1 ms gives 0, which ends the wait.
  // With 5 s left the default slice of 20 is returned; an overdue time is negative and clamps to
  // 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Due() - PrinterClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, slice));
}

bool PrinterDeadline::Sleep(int slice) const {
  const int milliseconds = SliceMilliseconds(slice);
  if (milliseconds == 0) return false;
  // With no descriptors poll is a plain sleep, which a signal may cut short; the result is true
  // even then.
  poll(nullptr, 0, milliseconds);
  return true;
}

int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline, const std::function<int()>& between) {
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline.Renew();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (between) {
        // Asked before the deadline, so a command that has ended is reported by its own number and
        // not as a time-out.
        if (const int failure = between(); failure != 0) return failure;
      }
      const int slice = deadline.SliceMilliseconds();
      if (slice == 0) return err::DeviceTimeout;
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, slice);
      continue;
    }
    // A full disk, or the file-size limit (ulimit -f), for a file as the printer.
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? err::OutOfPaper : err::DeviceIoError;
  }
  return 0;
}

std::string DurationText(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count >= 1000 && count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

std::string ErrnoText(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
      return "no such device";
    // Opening a FIFO for writing without blocking gives ENXIO while nobody reads it, hence the
    // second half.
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
      if (error == EFBIG) return "file size limit reached (ulimit -f)";
      return error == ENOSPC || error == EDQUOT ? "no space left" : "out of paper";
    case err::DeviceTimeout:
      return "not ready for " + DurationText(timeout);
    case err::DeviceFault:
      return "printer fault";
    default:
      return ErrnoText(error != 0 ? error : EIO);
  }
}

}  // namespace merivand
