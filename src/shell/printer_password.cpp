#include "shell/printer_password.h"

#include <array>
#include <cstdint>

#include "services/cell_screen.h"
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
  // What the row, the cursor and the colour were, to put back.
  std::array<Cell, kScreenColumns> saved{};
  for (int col = 1; col <= kScreenColumns; ++col) saved[static_cast<std::size_t>(col - 1)] = screen.At(row, col);
  const int cursorRow = screen.Row();
  const int cursorColumn = screen.Column();
  const std::uint8_t attribute = screen.CurrentAttribute();
  const bool barShown = screen.ShownKeyBar().Shown();
  screen.WithdrawKeyBar();

  screen.SetColour(7, 0);
  screen.MoveCursor(row, 1);
  screen.PutChars(std::string(kScreenColumns, ' '));
  screen.MoveCursor(row, kPromptColumn);
  const std::size_t room = kScreenColumns - kPromptColumn + 1;
  std::string prompt = "Password for " + user + " on " + host + ":";
  if (prompt.size() > room - kLeastTypingRoom) prompt.resize(room - kLeastTypingRoom);
  screen.SetColour(10, 0);
  screen.PutChars(prompt + " ");
  screen.SetColour(15, 0);
  // The typing stays on the row: one column is left for the cursor.
  const std::size_t limit = room - prompt.size() - 2;
  std::optional<std::string> password = s_.io.ReadSecretLine("", limit, [this] { return KeepClockGoing(s_); });

  for (int col = 1; col <= kScreenColumns; ++col) {
    const Cell& cell = saved[static_cast<std::size_t>(col - 1)];
    screen.SetColour(cell.attr & 0x0F, cell.attr >> 4);
    screen.MoveCursor(row, col);
    screen.PutChars(std::string(1, static_cast<char>(cell.ch)));
  }
  screen.SetColour(attribute & 0x0F, attribute >> 4);
  screen.MoveCursor(cursorRow, cursorColumn);
  if (barShown) screen.OfferKeyBar(row);
  s_.io.Flush();
  return password;
}

}  // namespace merivand
