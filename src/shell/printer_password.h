// The printer's questions asked on the program's own screen: a password the
// print scheduler wants is typed on the menu row, unseen, while the clock
// goes on and the function keys stay events; while the printer waits the
// clock goes on, and the quit key ends the wait.
#pragma once

#include <optional>
#include <string>

#include "contracts/printer_port.h"
#include "session/session.h"

namespace merivand {

class PrinterPassword final : public PrinterQuestions {
 public:
  explicit PrinterPassword(Session& s) : s_(s) {}
  // "Password for USER on HOST:" on row 22; the row comes back as it was.
  std::optional<std::string> AskPassword(const std::string& user, const std::string& host) override;
  // The clock goes on; F9 ends the wait.
  bool Waiting() override;

 private:
  Session& s_;
};

}  // namespace merivand
