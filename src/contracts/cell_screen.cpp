/*
 * Applies writes to a grid held twice: cells_ with colours, and text_ with the bare characters, so
 * that RowText can hand out a row as a view. Both must change together. After a full row the
 * cursor rests at column 81, and the line end comes only with the next character, so filling row
 * 24 does not scroll it.
 */
#include "contracts/cell_screen.h"

#include <algorithm>

namespace merivand {

CellScreen::CellScreen() { text_.fill(' '); }

void CellScreen::Clear() {
  cells_.fill(Cell{' ', attr_});
  text_.fill(' ');
  keyBar_ = {};
  row_ = 1;
  col_ = 1;
  ++version_;
}

void CellScreen::MoveCursor(int row, int col) {
  row_ = row;
  col_ = col;
  ++version_;
}

void CellScreen::PrintText(std::string_view text) {
  // At column 75 the rest is 6: six characters stay on the row, seven start a new one.
  const auto rest = static_cast<std::size_t>(std::max(0, kScreenColumns - col_ + 1));
  if (col_ != 1 && text.size() > rest) LineEnd();
  PutChars(text);
}

void CellScreen::PutChars(std::string_view text) {
  for (const char c : text) PutChar(static_cast<std::uint8_t>(c));
  ++version_;
}

void CellScreen::PutChar(std::uint8_t ch) {
  if (col_ > kScreenColumns) LineEnd();
  if (row_ == keyBar_.row) keyBar_ = {};
  cells_[Index(row_, col_)] = Cell{ch, attr_};
  text_[Index(row_, col_)] = static_cast<char>(ch);
  ++col_;
}

void CellScreen::LineEnd() {
  col_ = 1;
  // Row 24 scrolls and the cursor stays on it; on row 25 the cursor only returns to column 1.
  if (row_ == kScrollBottom) {
    ScrollUp();
  } else if (row_ < kScreenRows) {
    ++row_;
  }
  ++version_;
}

void CellScreen::ScrollUp() {
  ++scrolls_;
  keyBar_ = {};
  const auto rowCells = static_cast<std::ptrdiff_t>(kScreenColumns);
  std::copy(cells_.begin() + rowCells, cells_.begin() + kScrollBottom * rowCells, cells_.begin());
  std::copy(text_.begin() + rowCells, text_.begin() + kScrollBottom * rowCells, text_.begin());
  const auto last = cells_.begin() + (kScrollBottom - 1) * rowCells;
  std::fill(last, last + rowCells, Cell{' ', attr_});
  const auto lastText = text_.begin() + (kScrollBottom - 1) * rowCells;
  std::fill(lastText, lastText + rowCells, ' ');
}

void CellScreen::TabToColumn(int n) {
  if (col_ > n) LineEnd();
  while (col_ < n) PutChar(' ');
  ++version_;
}

int CellScreen::CursorRow() const {
  // A full row 23 answers 24; a full row 24 answers 24, since the next character scrolls.
  if (col_ > kScreenColumns && row_ < kScrollBottom) return row_ + 1;
  return row_;
}

std::string_view CellScreen::RowText(int row) const {
  return {text_.data() + Index(row, 1), static_cast<std::size_t>(kScreenColumns)};
}

}  // namespace merivand
