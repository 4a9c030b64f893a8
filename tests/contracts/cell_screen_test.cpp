/*
 * Checks how CellScreen moves its cursor, wraps and scrolls on a grid of 25 rows and 80 columns,
 * both counted from 1. Printing, line ends and tabs act from the current cursor, and new or
 * cleared cells take the current colour. Rows 1 to 24 scroll together, while row 25 stands apart
 * and keeps its content.
 */
#include "contracts/cell_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace merivand {
namespace {

// The column may be 81: a text that ended in column 80 leaves the cursor past the end, and the
// move to the next row waits for more output.
struct Position {
  int row;
  int col;
};

// One rule of the grid: start at a position, do something, and see where the
// cursor is and what the text of a row holds.
struct GridCase {
  const char* name;
  Position start;
  void (*act)(CellScreen&);
  Position cursor;
  int cursorRow;  // what CursorRow() reports
};

// Row() and CursorRow() differ only in that waiting state: at row 5, column 81 they give 5 and 6,
// but on row 24 both give 24. A line end from there uses up the wait, so 80 characters and a
// LineEnd advance one row, not two.
TEST(CellScreen, CursorRules) {
  const GridCase cases[] = {
      {"text that fits stays on its row", {5, 10}, [](CellScreen& s) { s.PrintText("abc"); }, {5, 13}, 5},
      {"text ending in column 80 stands past the end", {5, 78}, [](CellScreen& s) { s.PrintText("abc"); }, {5, 81}, 6},
      {"too long for the rest of the row: line end first",
       {5, 79},
       [](CellScreen& s) { s.PrintText("abc"); },
       {6, 4},
       6},
      {"too long at column 1 wraps", {5, 1}, [](CellScreen& s) { s.PrintText(std::string(85, 'x')); }, {6, 6}, 6},
      {"line end after column 80 advances one row only",
       {5, 1},
       [](CellScreen& s) {
         s.PrintText(std::string(80, 'x'));
         s.LineEnd();
       },
       {6, 1},
       6},
      {"past the end on row 24 reports row 24", {24, 80}, [](CellScreen& s) { s.PrintText("x"); }, {24, 81}, 24},
      {"line end on row 24 stays on row 24", {24, 5}, [](CellScreen& s) { s.LineEnd(); }, {24, 1}, 24},
      {"row 25 never scrolls", {25, 80}, [](CellScreen& s) { s.PrintText("xy"); }, {25, 3}, 25},
      {"tab writes spaces up to its column", {3, 5}, [](CellScreen& s) { s.TabToColumn(28); }, {3, 28}, 3},
      {"tab to the cursor's own column does nothing", {3, 28}, [](CellScreen& s) { s.TabToColumn(28); }, {3, 28}, 3},
      {"tab past its column: a line end first", {3, 30}, [](CellScreen& s) { s.TabToColumn(28); }, {4, 28}, 4},
      {"empty text past the end adds nothing",
       {7, 80},
       [](CellScreen& s) {
         s.PrintText("x");
         s.PrintText("");
       },
       {7, 81},
       8},
  };
  for (const GridCase& c : cases) {
    CellScreen screen;
    screen.MoveCursor(c.start.row, c.start.col);
    c.act(screen);
    EXPECT_EQ(screen.Row(), c.cursor.row) << c.name;
    EXPECT_EQ(screen.Column(), c.cursor.col) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.cursorRow) << c.name;
  }
}

TEST(CellScreen, LineEndOnRow24ScrollsRows1To24Only) {
  CellScreen screen;
  screen.MoveCursor(1, 1);
  screen.PrintText("top");
  screen.MoveCursor(2, 1);
  screen.PrintText("second");
  screen.MoveCursor(25, 1);
  screen.PrintText("bottom");
  // Set after the other rows are written, so that the colour of the new row can only come from the
  // scroll.
  screen.SetColour(15, 0);
  screen.MoveCursor(24, 1);
  screen.PrintText("last");
  screen.LineEnd();
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "second");
  EXPECT_EQ(screen.RowText(23).substr(0, 4), "last");
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.At(24, 1).attr, Attribute(15, 0)) << "the new row is blank in the current colour";
  EXPECT_EQ(screen.RowText(25).substr(0, 6), "bottom");
}

// PutChars fills the row to its edge and carries on below, "ab" and then "cd", where PrintText
// would send a line end before a text too long for the rest of the row.
TEST(CellScreen, WrapPastColumn80OnRow24Scrolls) {
  CellScreen screen;
  screen.MoveCursor(24, 79);
  screen.PutChars("abcd");
  EXPECT_EQ(screen.RowText(23).substr(78, 2), "ab");
  EXPECT_EQ(screen.RowText(24).substr(0, 2), "cd");
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 3);
}

TEST(CellScreen, ClearUsesCurrentColourAndHomesCursor) {
  CellScreen screen;
  EXPECT_EQ(screen.CurrentAttribute(), Attribute(7, 0));
  screen.MoveCursor(10, 10);
  screen.PrintText("x");
  screen.SetColour(2, 0);
  screen.Clear();
  // The colour was changed after the "x" was printed, so this cell shows that Clear replaces both
  // the character and its colour.
  EXPECT_EQ(screen.At(10, 10), (Cell{' ', Attribute(2, 0)}));
  EXPECT_EQ(screen.At(25, 80).attr, Attribute(2, 0));
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

}  // namespace
}  // namespace merivand
