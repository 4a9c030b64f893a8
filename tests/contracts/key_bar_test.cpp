/*
 * Checks that KeyBar finds key labels such as "F5 > Eject" in a row's text, and that CellScreen
 * offers them only while that row is untouched. FromRow notes for each label its first and last
 * column and its key number, and KeyAt looks a position up among them. Once OfferKeyBar has made
 * the offer, any write to the row ends it.
 */
#include "contracts/key_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/cell_screen.h"

namespace merivand {
namespace {

// Only the first count entries are in use, so the rest are left out of the comparison.
std::vector<KeyBarLabel> Labels(const KeyBar& bar) { return {bar.labels.begin(), bar.labels.begin() + bar.count}; }

TEST(KeyBar, FindsEachLabelFromItsKeyToTwoSpaces) {
  struct Case {
    std::string text;
    std::vector<KeyBarLabel> labels;
  };
  // Columns count from 1 and the last one belongs to the label. In the row of malformed keys only
  // the final "F1 >" is taken, at 33 to 36, even with no words after it.
  const std::vector<Case> cases{
      {"  F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit      ",
       {{3, 24, 1}, {28, 47, 3}, {51, 60, 5}, {66, 74, 9}}},
      {"F12 > End", {{1, 9, 12}}},
      {"F10 > a b  F2 > c", {{1, 9, 10}, {12, 17, 2}}},
      {"Didn't Find File { MeriVand.Txt }", {}},
      {"F13 > x  F0 > y  Fx > z  F1> w  F1 >", {{33, 36, 1}}},
      {std::string(80, ' '), {}},
  };
  for (const Case& c : cases) {
    const KeyBar bar = KeyBar::FromRow(22, c.text);
    EXPECT_EQ(Labels(bar), c.labels) << c.text;
    EXPECT_EQ(bar.Shown(), !c.labels.empty()) << c.text;
  }
  const KeyBar bar = KeyBar::FromRow(22, cases[0].text);
  EXPECT_EQ(bar.KeyAt(22, 3), 1);
  EXPECT_EQ(bar.KeyAt(22, 24), 1);
  EXPECT_EQ(bar.KeyAt(22, 25), 0);
  EXPECT_EQ(bar.KeyAt(21, 3), 0);
}

// The offer lasts while the row stays as it was drawn.
TEST(KeyBar, AnythingWrittenOverTheRowEndsTheOffer) {
  struct Case {
    const char* what;
    void (*act)(CellScreen&);
    bool stillShown;
  };
  const Case cases[] = {
      {"a row above", [](CellScreen& s) { s.MoveCursor(3, 60), s.PrintText("14:05:09"); }, true},
      {"moving the cursor", [](CellScreen& s) { s.MoveCursor(22, 30); }, true},
      {"a character on the row", [](CellScreen& s) { s.MoveCursor(22, 80), s.PrintText(" "); }, false},
      {"text wrapping into it", [](CellScreen& s) { s.MoveCursor(21, 80), s.PrintText("ab"); }, false},
      {"spaces up to a column", [](CellScreen& s) { s.MoveCursor(22, 1), s.TabToColumn(2); }, false},
      {"a clear", [](CellScreen& s) { s.Clear(); }, false},
      {"a scroll", [](CellScreen& s) { s.MoveCursor(24, 1), s.LineEnd(); }, false},
  };
  // Each case starts from a fresh offer. Writing alone ends it, not a visible change: a space
  // printed over the blank column 80 is enough, while moving the cursor onto the row is not.
  for (const Case& c : cases) {
    CellScreen screen;
    screen.MoveCursor(22, 3);
    screen.PrintText("F5 > Eject");
    screen.OfferKeyBar(22);
    ASSERT_TRUE(screen.ShownKeyBar().Shown());
    c.act(screen);
    EXPECT_EQ(screen.ShownKeyBar().Shown(), c.stillShown) << c.what;
  }
}

}  // namespace
}  // namespace merivand
