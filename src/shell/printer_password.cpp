#include "shell/printer_password.h"

#include <array>

#include "contracts/cell_screen.h"
#include "shell/main_screen.h"

namespace merivand {

namespace {

constexpr int kDefaultMenuRow = 22;
constexpr int kPromptColumn = 8;
// Room kept for the typing, whatever the names in the prompt.
constexpr std::size_t kLeastTypingRoom = 16;

}  // namespace

std::optional<std::string> PrinterPassword::AskPassword(const std::string& user, const std::string& host) {
  CellScreen& screen = s_.io.Screen();
  const int row = s_.state.MenuRow != 0 ? s_.state.MenuRow : kDefaultMenuRow;
  // 1. What the row, the cursor and the colour were, to put back; the key
  // bar answers no click while the question stands over it.
  std::array<Cell, kScreenColumns> saved{};
  for (int col = 1; col <= kScreenColumns; ++col) saved[static_cast<std::size_t>(col - 1)] = screen.At(row, col);
  const CellScreen::Pen pen = screen.SavePen();
  const bool barShown = screen.ShownKeyBar().Shown();
  screen.WithdrawKeyBar();

  // 2. The row blanked, the question in light green, cut so that some room
  // for the typing is always left.
  screen.SetColour(7, 0);
  screen.MoveCursor(row, 1);
  screen.PutChars(std::string(kScreenColumns, ' '));
  screen.MoveCursor(row, kPromptColumn);
  const std::size_t room = kScreenColumns - kPromptColumn + 1;
  std::string prompt = "Password for " + user + " on " + host + ":";
  if (prompt.size() > room - kLeastTypingRoom) prompt.resize(room - kLeastTypingRoom);
  screen.SetColour(10, 0);
  screen.PutChars(prompt + " ");
  // 3. The password typed unseen in white, the clock going on meanwhile. The
  // typing stays on the row: one column is left for the cursor.
  screen.SetColour(15, 0);
  const std::size_t limit = room - prompt.size() - 2;
  std::optional<std::string> password = s_.io.ReadSecretLine("", limit, [this] { return KeepClockGoing(s_); });

  // 4. The row, the cursor, the colour and the key bar as they were.
  for (int col = 1; col <= kScreenColumns; ++col) {
    const Cell& cell = saved[static_cast<std::size_t>(col - 1)];
    screen.SetAttribute(cell.attr);
    screen.MoveCursor(row, col);
    screen.PutChars(std::string(1, static_cast<char>(cell.ch)));
  }
  screen.RestorePen(pen);
  if (barShown) screen.OfferKeyBar(row);
  s_.io.Flush();
  return password;
}

}  // namespace merivand
