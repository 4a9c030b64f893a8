/*
 * Drives a LineEditor with key presses on a real CellScreen and checks both sides: the text it
 * holds and what the screen shows. The editor takes its start from the cursor, so the tests that
 * check positions move the cursor before they construct it. Each press goes through Handle, whose
 * outcome tells a beep from a key that was taken, and Finish ends the edit by hiding the cursor
 * and leaving it below the text. The later tests cover the limit of 255 characters, the cursor's
 * shape, and texts that wrap or scroll the screen.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_presses.h"

namespace merivand {
namespace {

using testing::Ext;
using testing::kBackspace;
using testing::Key;

const KeyPress kIns = Ext(scan::Ins);
const KeyPress kLeft = Ext(scan::Left);
const KeyPress kRight = Ext(scan::Right);
const KeyPress kHome = Ext(scan::Home);
const KeyPress kEnd = Ext(scan::End);
const KeyPress kDel = Ext(scan::Del);
const KeyPress kCtrlLeft = Ext(scan::Left, ModCtrl);
const KeyPress kCtrlRight = Ext(scan::Right, ModCtrl);
const KeyPress kUp = Ext(scan::Up);
const KeyPress kDown = Ext(scan::Down);

std::vector<KeyPress> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (const char c : text) keys.push_back(Key(c));
  return keys;
}

// One editing run: the groups in keys are replayed in order as a single stream. The grouping has
// no meaning of its own; it only lets Typed strings stand beside lists of single keys.
struct EditCase {
  const char* name;
  std::vector<std::vector<KeyPress>> keys;
  std::string text;
  // Characters to the left of the cursor, counted from 0, so the end of "abc" is 3.
  std::size_t position;
  int beeps;
  // The value saved before, which Up brings back.
  std::string recall = "";
};

// Positions can be traced by hand. In "one two  three" the words start at 0, 4 and 9, so Ctrl+Left
// from the end (14) gives 9 and then 4. A Tab at position 3 inserts five spaces to reach 8, and
// the "x" typed after it leaves the cursor at 9.
TEST(LineEditor, EditingKeys) {
  const EditCase cases[] = {
      {"typing appends", {Typed("abc")}, "abc", 3, 0},
      {"overwrite replaces under the cursor", {Typed("abc"), {kLeft, kLeft}, Typed("X")}, "aXc", 2, 0},
      {"insert mode pushes the rest right", {Typed("abc"), {kLeft, kLeft, kIns}, Typed("XY")}, "aXYbc", 3, 0},
      {"Ins toggles back to overwrite", {Typed("abc"), {kHome, kIns, kIns}, Typed("Z")}, "Zbc", 1, 0},
      {"Home and End", {Typed("abc"), {kHome}, Typed("1"), {kEnd}, Typed("2")}, "1bc2", 4, 0},
      {"Backspace deletes left of the cursor", {Typed("abc"), {kLeft, kBackspace}}, "ac", 1, 0},
      {"Backspace at the start beeps", {{kBackspace}}, "", 0, 1},
      {"Del deletes under the cursor", {Typed("abc"), {kHome, kDel}}, "bc", 0, 0},
      {"Esc clears the line", {Typed("abc"), {Key(27)}}, "", 0, 0},
      {"Ctrl+E clears to the end", {Typed("abcdef"), {kLeft, kLeft, kLeft, Key(5)}}, "abc", 3, 0},
      {"Tab to the next multiple of 8", {Typed("abc"), {Key(9)}, Typed("x")}, "abc     x", 9, 0},
      {"Tab at a multiple of 8 inserts 8", {{Key(9)}}, "        ", 8, 0},
      {"Tab inserts in overwrite mode too", {Typed("abcdefghij"), {kHome, Key(9)}}, "        abcdefghij", 8, 0},
      {"Tab in overwrite mode inside the text",
       {Typed("abcdefghij"), {kHome, kRight, kRight, Key(9)}, Typed("X")},
       "ab      Xdefghij",
       9,
       0},
      {"Tab in insert mode", {Typed("abcdefghij"), {kHome, kRight, kIns, Key(9)}}, "a       bcdefghij", 8, 0},
      {"Ctrl+Left by word", {Typed("one two  three"), {kCtrlLeft}}, "one two  three", 9, 0},
      {"Ctrl+Left twice", {Typed("one two  three"), {kCtrlLeft, kCtrlLeft}}, "one two  three", 4, 0},
      {"Ctrl+Right by word", {Typed("one two  three"), {kHome, kCtrlRight, kCtrlRight}}, "one two  three", 9, 0},
      {"Left at the start stays", {Typed("a"), {kLeft, kLeft}}, "a", 0, 0},
      {"Right at the end stays", {Typed("a"), {kRight}}, "a", 1, 0},
      {"Up, Down and PgUp beep without a saved value", {{kUp, kDown, Ext(scan::PgUp)}}, "", 0, 3},
      {"Up brings the saved value, the cursor at its end", {Typed("xy"), {kUp}}, "Pat Example", 11, 0, "Pat Example"},
      {"Up over a longer line blanks its tail", {Typed("a much longer line"), {kUp}}, "Pat", 3, 0, "Pat"},
      {"Down brings back what was typed, where it was", {Typed("abc"), {kLeft, kUp, kDown}}, "abc", 2, 0, "Pat"},
      {"Down before Up, and Up twice, beep", {Typed("ab"), {kDown, kUp, kUp}}, "Pat", 3, 2, "Pat"},
      {"the recalled value is edited like a typed one", {{kUp, kBackspace}, Typed("!")}, "Pa!", 3, 0, "Pat"},
      {"Down drops the edits of the recalled value", {Typed("q"), {kUp}, Typed("zz"), {kDown}}, "q", 1, 0, "Pat"},
      {"Up again after Down", {Typed("q"), {kUp, kDown, kUp}}, "Pat", 3, 0, "Pat"},
      {"insert mode stays across Up", {{kIns, kUp, kHome}, Typed("X")}, "XPat", 1, 0, "Pat"},
      {"Shift+Up beeps", {{Ext(scan::Up, ModShift), Ext(scan::Down, ModShift)}}, "", 0, 2, "Pat"},
      {"unarmed function keys are ignored", {{Ext(scan::F1), Ext(scan::F12, ModShift)}}, "", 0, 0},
      {"other control keys beep", {{Key(1), Key(26), Key(28)}}, "", 0, 3},
      {"the glyphs of 1, 9 and 31 are typed",
       {{KeyPress::Glyph(1), KeyPress::Glyph(9), KeyPress::Glyph(31)}},
       "\x01\x09\x1f",
       3,
       0},
      // In a value they would split the form file's line or end its data.
      {"the glyphs of 10, 13 and 26 beep and are refused",
       {Typed("a"), {KeyPress::Glyph(10), KeyPress::Glyph(13), KeyPress::Glyph(26)}, Typed("b")},
       "ab",
       2,
       3},
      {"Ctrl+Home, Ctrl+End and Shift+arrows beep",
       {Typed("ab"),
        {Ext(scan::Home, ModCtrl), Ext(scan::End, ModCtrl), Ext(scan::Left, ModShift), Ext(scan::Right, ModShift)}},
       "ab",
       2,
       4},
      {"a refused character beeps", {{KeyPress::Refused()}}, "", 0, 1},
      {"code page letters are typed", {{KeyPress::Char(0x82)}}, "\x82", 1, 0},
  };
  for (const EditCase& c : cases) {
    CellScreen screen;
    // From column 12 a row has 69 cells left, more than any text in the table needs, so nothing
    // wraps and the column check below can simply add the position to 12.
    screen.MoveCursor(6, 12);
    LineEditor editor(screen);
    // Offered before the first key, so that a case may press Up at any point of its run.
    editor.OfferRecall(c.recall);
    int beeps = 0;
    for (const auto& group : c.keys) {
      for (const KeyPress& key : group) {
        // Only beeps are counted, so a key that is ignored without one, such as an unarmed
        // function key, leaves the count alone.
        if (editor.Handle(key) == LineEditor::Outcome::Beep) ++beeps;
      }
    }
    EXPECT_EQ(editor.Text(), c.text) << c.name;
    EXPECT_EQ(screen.Column(), 12 + static_cast<int>(c.position)) << c.name << ": the cursor";
    EXPECT_EQ(beeps, c.beeps) << c.name;
    // Index 11 is column 12, where the text starts. The two extra cells must be blank, which shows
    // that a shortened text also erased its old tail: after Backspace in "abc" the row must read
    // "ac" and two spaces.
    EXPECT_EQ(screen.RowText(6).substr(11, c.text.size() + 2), c.text + "  ") << c.name << ": the echo";
  }
}

// The limit applies to the length of the text, not to the cursor: at 255 characters whatever would
// insert beeps, wherever the cursor stands, while overwriting still works. The steps build on each
// other, as the text stays full throughout.
TEST(LineEditor, At255TheNextCharacterBeeps) {
  CellScreen screen;
  screen.MoveCursor(6, 12);
  LineEditor editor(screen);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(editor.Handle(Key('a')), LineEditor::Outcome::Continue);
  EXPECT_EQ(editor.Handle(Key('b')), LineEditor::Outcome::Beep);
  EXPECT_EQ(editor.Handle(Key(9)), LineEditor::Outcome::Beep);
  editor.Handle(kHome);
  EXPECT_EQ(editor.Handle(Key(9)), LineEditor::Outcome::Beep) << "a Tab inserts, in overwrite mode too";
  EXPECT_EQ(editor.Handle(Key('c')), LineEditor::Outcome::Continue) << "overwriting does not lengthen it";
  // The overwritten "c" moved the cursor to position 1. In insert mode a character there would
  // make 256, so it beeps and the text stays as it was.
  editor.Handle(kIns);
  EXPECT_EQ(editor.Handle(Key('d')), LineEditor::Outcome::Beep);
  EXPECT_EQ(editor.Text(), "c" + std::string(254, 'a'));
}

// An offered value longer than the limit is cut, not refused: of 300 characters Up brings the
// first 255. The cursor then stands at the end of a full line, so the next character beeps.
TEST(LineEditor, ARecalledValueHoldsAt255) {
  CellScreen screen;
  screen.MoveCursor(6, 12);
  LineEditor editor(screen);
  editor.OfferRecall(std::string(300, 'r'));
  EXPECT_EQ(editor.Handle(kUp), LineEditor::Outcome::Continue);
  EXPECT_EQ(editor.Text(), std::string(255, 'r'));
  EXPECT_EQ(editor.Handle(Key('x')), LineEditor::Outcome::Beep);
}

// Constructing the editor is enough to show the cursor, as an underline for overwrite mode. Ins
// changes it to a half block, and it is hidden again once Finish has run.
TEST(LineEditor, CursorShapeFollowsTheMode) {
  CellScreen screen;
  LineEditor editor(screen);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.Shape(), CursorShape::Underline);
  editor.Handle(kIns);
  EXPECT_EQ(screen.Shape(), CursorShape::HalfBlock);
  editor.Handle(Key(13));
  editor.Finish();
  EXPECT_FALSE(screen.CursorVisible());
}

// The rows follow from the cells left on the first row. From column 12 there are 69, so 70
// characters put one on row 7 and Enter goes to row 8. From row 23, column 70, 11 of 20 characters
// fit and 9 go to row 24; the scroll for Enter then moves the first one up to row 22.
TEST(LineEditor, EchoWrapsAndEnterGoesBelowTheText) {
  const struct {
    int startRow, startCol;
    std::size_t length;
    int endRow;    // the cursor's row after Enter
    int textRow0;  // where the first character stands afterwards
  } cases[] = {
      {6, 12, 69, 7, 6},     // fills row 6 exactly: one row down
      {6, 12, 70, 8, 6},     // one character onto row 7
      {6, 12, 0, 7, 6},      // empty: the next row
      {23, 70, 20, 24, 22},  // wraps onto row 24; Enter there scrolls
      {24, 70, 20, 24, 22},  // wraps at row 24: the screen scrolls, and again for Enter
      {24, 1, 255, 24, 20},  // 255 characters from row 24: three scrolls for the text, one for Enter
  };
  for (const auto& c : cases) {
    CellScreen screen;
    screen.MoveCursor(c.startRow, c.startCol);
    LineEditor editor(screen);
    // The letters cycle through the alphabet, so a wrong number of scrolls shows: in the
    // 255-character case the row below the first one starts with character 80, a "c" and not an
    // "a".
    for (std::size_t i = 0; i < c.length; ++i) editor.Handle(Key(static_cast<char>('a' + i % 26)));
    editor.Finish();
    EXPECT_EQ(screen.Row(), c.endRow) << c.startRow << "/" << c.length;
    EXPECT_EQ(screen.Column(), 1);
    // An empty text has no first character to look for.
    if (c.length > 0) {
      EXPECT_EQ(screen.At(c.textRow0, c.startCol).ch, 'a') << c.startRow << "/" << c.length;
    }
  }
}

// Six characters fit in columns 75 to 80 and four wrap, which scrolls the screen. The editor has
// to move its idea of where the text starts up by one row with it, or Home would go to the wrong
// row and Del would redraw there.
TEST(LineEditor, EditingAWrappedTextRedrawsItsTail) {
  CellScreen screen;
  screen.MoveCursor(24, 75);
  LineEditor editor(screen);
  for (const char c : std::string("0123456789")) editor.Handle(Key(c));
  // Row 24 scrolled once: the text now starts on row 23.
  EXPECT_EQ(screen.RowText(23).substr(74), "012345");
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "6789  ");
  editor.Handle(kHome);
  editor.Handle(kDel);
  // Del pulls the rest left across the row edge: "6" moves up from row 24 to the end of row 23,
  // and the cell that "9" leaves must be blanked.
  EXPECT_EQ(screen.RowText(23).substr(74), "123456");
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "789   ");
  EXPECT_EQ(screen.Row(), 23);
  EXPECT_EQ(screen.Column(), 75);
}

}  // namespace
}  // namespace merivand
