#include "shell/printer_password.h"

#include "shell/main_screen.h"
#include "shell/quit.h"

namespace merivand {

namespace {

constexpr int kDefaultMenuRow = 22;
constexpr int kPromptColumn = 8;
// Room kept for the typing, whatever the names in the prompt.
constexpr std::size_t kLeastTypingRoom = 16;

}  // namespace

std::optional<std::string> PrinterPassword::AskPassword(const std::string& user, const std::string& host) {
  const int row = s_.state.MenuRow != 0 ? s_.state.MenuRow : kDefaultMenuRow;
  // The question in light green, cut so that some room for the typing is
  // always left.
  const std::size_t room = kScreenColumns - kPromptColumn + 1;
  std::string prompt = "Password for " + user + " on " + host + ":";
  if (prompt.size() > room - kLeastTypingRoom) prompt.resize(room - kLeastTypingRoom);
  // The password typed unseen in white, the clock going on meanwhile. The
  // typing stays on the row: one column is left for the cursor.
  const std::size_t limit = room - prompt.size() - 2;
  prompt += ' ';
  return s_.io.AskSecret({row, kPromptColumn, prompt, Attribute(10, 0), Attribute(15, 0), limit},
                         [this] { return KeepClockGoing(s_); });
}

bool PrinterPassword::Waiting() {
  KeepClockGoing(s_);
  s_.io.Flush();
  if (!s_.events.Queued(QuitProgram)) return false;
  s_.io.PrinterWaitEndedByEvent();
  return true;
}

}  // namespace merivand
