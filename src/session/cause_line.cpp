#include "session/cause_line.h"

#include <string>

namespace merivand {

namespace {

constexpr int kCauseRow = 23;
constexpr auto kLineWidth = static_cast<std::size_t>(kScreenColumns);

// Writes `text` over row 23 in light grey on black, below the steps: the
// line belongs to the message beside it, not to a step of its own.
void WriteCauseRow(Session& s, const std::string& text) {
  CellScreen& screen = s.io.Screen();
  const CellScreen::Pen pen = screen.SavePen();
  screen.MoveCursor(kCauseRow, 1);
  screen.SetColour(7, 0);
  // The whole row, so a longer cause before leaves nothing behind.
  std::string line = text.substr(0, kLineWidth);
  line.resize(kLineWidth, ' ');
  screen.PutChars(line);
  screen.RestorePen(pen);
}

}  // namespace

CoveredRow ShowCauseLine(Session& s) {
  if (s.lastCause.empty()) return std::nullopt;
  const CellScreen& screen = s.io.Screen();
  std::array<Cell, kScreenColumns> covered{};
  for (int col = 1; col <= kScreenColumns; ++col)
    covered[static_cast<std::size_t>(col - 1)] = screen.At(kCauseRow, col);
  WriteCauseRow(s, s.lastCause);
  return covered;
}

void ShowNoticeLine(Session& s, const std::string& notice) { WriteCauseRow(s, notice); }

void ClearCauseLine(Session& s, const CoveredRow& covered) {
  if (!covered) return;
  CellScreen& screen = s.io.Screen();
  const CellScreen::Pen pen = screen.SavePen();
  // Run by run of one colour, as the cells were.
  for (std::size_t col = 0; col < covered->size();) {
    const std::uint8_t attr = (*covered)[col].attr;
    std::string run;
    std::size_t end = col;
    for (; end < covered->size() && (*covered)[end].attr == attr; ++end) {
      run += static_cast<char>((*covered)[end].ch);
    }
    screen.MoveCursor(kCauseRow, static_cast<int>(col) + 1);
    screen.SetAttribute(attr);
    screen.PutChars(run);
    col = end;
  }
  screen.RestorePen(pen);
}

}  // namespace merivand
