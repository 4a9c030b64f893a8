// A printer port that records every byte and can be told to fail.
#pragma once

#include <string>
#include <string_view>

#include "services/printer_port.h"

namespace merivand::testing {

class FakePrinter final : public PrinterPort {
 public:
  int Open() override {
    ++opens;
    if (openError != 0) return openError;
    open = true;
    return 0;
  }
  int Write(std::string_view data) override {
    ++writes;
    if (writeError != 0 && bytes.size() + data.size() > failAfter) {
      const std::size_t room = failAfter > bytes.size() ? failAfter - bytes.size() : 0;
      bytes.append(data.substr(0, room));
      return writeError;
    }
    bytes.append(data);
    return 0;
  }
  void Close() override {
    open = false;
    ++closes;
  }
  void Finish() override { finished = true; }

  std::string bytes;
  bool open = false;
  bool finished = false;
  int opens = 0;
  int closes = 0;
  int writes = 0;      // calls of Write
  int openError = 0;   // returned by Open when set
  int writeError = 0;  // returned once `failAfter` bytes have been accepted
  std::size_t failAfter = 0;
};

}  // namespace merivand::testing
