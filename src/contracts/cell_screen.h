// The 25x80 text screen as plain data: cells, cursor, current colour, and the
// cursor's look. Every wrapping, scrolling and cursor rule lives here, with no
// I/O, so that the terminal renderer and the tests read the same grid.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "contracts/key_bar.h"

namespace merivand {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// Rows 1 to 24 scroll; row 25 lies outside the scrolling area.
inline constexpr int kScrollBottom = 24;

// A PC text attribute: foreground in the low nibble, background in the high.
inline constexpr std::uint8_t Attribute(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x0F) << 4));
}
inline constexpr std::uint8_t kDefaultAttribute = Attribute(7, 0);

struct Cell {
  std::uint8_t ch = ' ';  // code page 437 byte
  std::uint8_t attr = kDefaultAttribute;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { Underline, HalfBlock };

class CellScreen {
 public:
  CellScreen();

  // All 25 rows become spaces in the current colour; cursor to 1,1.
  void Clear();
  void SetColour(int fg, int bg) { attr_ = Attribute(fg, bg); }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }
  // Rows 1-25, columns 1-80; the caller checks the range.
  void MoveCursor(int row, int col);
  // Writes at the cursor: a line end first when the text is longer than the
  // rest of the row and the cursor is not in column 1; wraps past column 80.
  void PrintText(std::string_view text);
  // Writes the characters with no line end before them (the line editor's echo).
  void PutChars(std::string_view text);
  void LineEnd();
  // Spaces up to column n; a line end first when the cursor stands past n.
  void TabToColumn(int n);
  // The row where the next character goes.
  int CursorRow() const;

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  int Row() const { return row_; }
  // Column of the next character; 81 when past the end of the row.
  int Column() const { return col_; }
  std::uint8_t CurrentAttribute() const { return attr_; }

  // Where the next character goes and in what colour: what a write beside
  // the steps (the cause line, the clock during a question) puts back after
  // it, so that the interrupted output goes on where it was.
  struct Pen {
    int row;
    int col;
    std::uint8_t attr;
  };
  Pen SavePen() const { return {row_, col_, attr_}; }
  void RestorePen(const Pen& pen) {
    attr_ = pen.attr;
    MoveCursor(pen.row, pen.col);
  }

  bool CursorVisible() const { return cursorVisible_; }
  CursorShape Shape() const { return shape_; }
  void ShowCursor(CursorShape shape) {
    cursorVisible_ = true;
    shape_ = shape;
    ++version_;
  }
  void HideCursor() {
    cursorVisible_ = false;
    ++version_;
  }

  // The key bar just written on `row` answers the mouse, until anything is
  // written on that row again, or the screen is cleared or scrolled.
  void OfferKeyBar(int row) {
    keyBar_ = KeyBar::FromRow(row, RowText(row));
    ++version_;
  }
  // A screen drawn over the rest without touching the bar's row.
  void WithdrawKeyBar() {
    keyBar_ = {};
    ++version_;
  }
  const KeyBar& ShownKeyBar() const { return keyBar_; }

  // Changes since the renderer last looked: a counter bumped by every change
  // that shows (cells, cursor position, cursor look).
  std::uint64_t Version() const { return version_; }
  // How often rows 1 to 24 have moved up, so an editor can follow its text.
  std::uint64_t Scrolls() const { return scrolls_; }

  // Text of one row (for tests and reports), columns 1 to 80.
  std::string_view RowText(int row) const;

 private:
  static std::size_t Index(int row, int col) {
    return static_cast<std::size_t>(row - 1) * kScreenColumns + static_cast<std::size_t>(col - 1);
  }
  void PutChar(std::uint8_t ch);
  void ScrollUp();

  std::array<Cell, kScreenRows * kScreenColumns> cells_{};
  std::array<char, kScreenRows * kScreenColumns> text_{};
  int row_ = 1;
  int col_ = 1;
  std::uint8_t attr_ = kDefaultAttribute;
  bool cursorVisible_ = false;
  CursorShape shape_ = CursorShape::Underline;
  std::uint64_t version_ = 0;
  std::uint64_t scrolls_ = 0;
  KeyBar keyBar_;
};

}  // namespace merivand
