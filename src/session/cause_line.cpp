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

void ShowCauseLine(Session& s) {
  if (s.lastCause.empty()) return;
  WriteCauseRow(s, s.lastCause);
}

void ShowNoticeLine(Session& s, const std::string& notice) { WriteCauseRow(s, notice); }

void ClearCauseLine(Session& s) {
  if (s.lastCause.empty()) return;
  WriteCauseRow(s, {});
}

}  // namespace merivand
