// What a failed write to a printer device means, from the errno of the
// write and the lp driver's status byte.
#pragma once

namespace merivand {

// The lp status byte is not known (a device without the lp ioctls).
inline constexpr int kNoPrinterStatus = -1;

struct PrinterVerdict {
  bool retry = false;  // not ready: try again until the time-out, then report `number`
  int number = 0;
  bool operator==(const PrinterVerdict&) const = default;
};

// `error` is the errno of the failed write (EAGAIN: nothing was accepted);
// `status` the lp status byte or kNoPrinterStatus.
PrinterVerdict JudgeWriteFailure(int error, int status);

}  // namespace merivand
