#include "shell/cause_line.h"

#include <string>

namespace merivand {

namespace {

constexpr int kCauseRow = 23;
constexpr std::size_t kLineWidth = 80;

// Writes `text` over row 23 in `colour` on black, below the steps: the line
// belongs to the message beside it, not to a step of its own.
void WriteCauseRow(Session& s, const std::string& text, int colour) {
  CellScreen& screen = s.io.Screen();
  const int row = screen.Row();
  const int column = screen.Column();
  const std::uint8_t attribute = screen.CurrentAttribute();
  screen.MoveCursor(kCauseRow, 1);
  screen.SetColour(colour, 0);
  // The whole row, so a longer cause before leaves nothing behind.
  std::string line = text.substr(0, kLineWidth);
  line.resize(kLineWidth, ' ');
  screen.PutChars(line);
  screen.SetColour(attribute & 0x0F, attribute >> 4);
  screen.MoveCursor(row, column);
}

}  // namespace

void ShowCauseLine(Session& s) {
  if (s.lastCause.empty()) return;
  WriteCauseRow(s, s.lastCause, 7);
}

void ShowNoticeLine(Session& s, const std::string& notice) { WriteCauseRow(s, notice, 7); }

void ClearCauseLine(Session& s) {
  if (s.lastCause.empty()) return;
  WriteCauseRow(s, {}, 7);
}

}  // namespace merivand
