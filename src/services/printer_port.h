// The printer behind the printer channel: a byte sink that can fail with the
// printer's run-time error numbers (68, 24, 25, 27, 57); 0 is success.
#pragma once

#include <string>
#include <string_view>

namespace merivand {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The channel opens the port on its first output after start or a close.
  virtual int Open() = 0;
  // Sends the bytes unchanged; returns once all were accepted or one failed.
  virtual int Write(std::string_view bytes) = 0;
  // The channel was closed (CloseAllFiles, also at the end of the program).
  // Not a page or job boundary.
  virtual void Close() = 0;
  // What went wrong at the last failed Open or Write, in one short line that
  // names the target; empty when there is nothing to add to the number.
  virtual std::string Cause() const { return {}; }
};

}  // namespace merivand
