// The platform parts of the real program: the controlling terminal (its
// renderer and keyboard thread), the system clock, the current directory's
// files and the printer named by MERIVAND_LPT1.
#pragma once

#include <memory>
#include <string>

#include "contracts/platform.h"

namespace merivand {

class ThisMachine {
 public:
  // Takes the terminal and starts reading keys. No terminal, or limits too
  // tight to run under (MissingForStartUp): nullptr and a one-line reason in
  // `error`, the terminal untouched.
  static std::unique_ptr<ThisMachine> Open(std::string& error);
  ~ThisMachine();
  ThisMachine(const ThisMachine&) = delete;
  ThisMachine& operator=(const ThisMachine&) = delete;

  Platform& platform();
  // Stops reading keys and gives the terminal back; when a signal ended the
  // program, then ends the process by that signal.
  void Close(const ProgramEnd& end);

 private:
  struct Parts;
  explicit ThisMachine(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace merivand
