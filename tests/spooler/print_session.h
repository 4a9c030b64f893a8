// The steps of a print-out with the program on a screen, for the spooler tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_terminal.h"
#include "support/lpoptions.h"
#include "support/print_scheduler.h"
#include "support/temp_dir.h"

namespace merivand::spooler {

// The program's printer time-out, and the scheduling slack of a loaded
// machine on top of the times the program keeps.
inline constexpr double kPrinterTimeout = 20;
inline constexpr double kSlack = 5;

inline const std::string kMissingFileMessage = "Didn't Find File { MeriVand.Txt }";

// Presses the key right after a tick of the clock: the screen stands still
// while the form is printed, so the next output comes after the print-out.
// The size of the output at the press; nullopt when the clock does not tick.
std::optional<std::size_t> PressAfterATick(terminal::PtyTerminal& t, std::string_view key);

// The print-out that the key at `mark` started has ended: the program drew again.
bool WaitForThePrintout(terminal::PtyTerminal& t, std::size_t mark, double seconds);

// The missing-file message stands on row 22.
bool MissingFileMessageShown(const terminal::PtyTerminal& t);

// A screen row as it stands: the text and spaces to column 80.
std::string Padded(const std::string& text);

// The program in a pseudo-terminal with the empty form, its HOME of its own
// (with the lpoptions the test writes there first), on the main screen.
class Session {
 public:
  explicit Session(std::map<std::string, std::string> env, const std::vector<testing::LpoptionsLine>& lpoptions = {});
  terminal::PtyTerminal& t() { return *t_; }
  const testing::TempDir& home() const { return home_; }

  // F3 right after a tick of the clock; true once the print-out has ended
  // (the screen changes again).
  ::testing::AssertionResult PrintOnce();
  // F9, and the program has ended.
  bool Quits();
  bool MessageShown() { return MissingFileMessageShown(*t_); }
  bool WaitForMessage(double seconds = kPrinterTimeout + kSlack);

 private:
  testing::TempDir home_;
  std::optional<terminal::PtyTerminal> t_;
};

// The newest job at `queue` of `scheduler` once more than `before` are
// there, waited for.
std::optional<std::string> NewJobAt(testing::PrintScheduler& scheduler, const std::string& queue, std::size_t before,
                                    double seconds = 30);

// Every job of the queue that the scheduler has not finished, as lpstat lists
// them: none of ours may be left held.
std::string UnfinishedJobs(const testing::PrintScheduler& scheduler, const std::string& queue);

}  // namespace merivand::spooler
