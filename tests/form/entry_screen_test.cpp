#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_layout.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

using testing::ExampleValues;
using testing::FormFile;
using testing::FormLabels;

constexpr std::uint8_t kGreen = Attribute(2, 0);
constexpr std::uint8_t kLightGreen = Attribute(10, 0);
constexpr std::uint8_t kWhite = Attribute(15, 0);

const std::vector<std::string> kEmpty(12, "");

TEST(EntryScreen, LabelsAndInputsInPlace) {
  HeadlessProgram p;
  p.Press(Fn(1));
  p.Run();
  EXPECT_EQ(p.Text(2, 25, 19), "Merivad Information");
  EXPECT_EQ(p.AttrAt(2, 25), kWhite) << "the colour in force when F1 was pressed";
  EXPECT_EQ(p.Text(3, 3, 16), "October 21, 2004");
  for (int i = 0; i < 12; ++i) {
    const std::string& label = FormLabels()[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.Row(6 + i), label + std::string(80 - label.size(), ' ')) << "row " << 6 + i;
    EXPECT_EQ(p.AttrAt(6 + i, 1), kGreen);
  }
  EXPECT_EQ(p.Row(22), std::string(80, ' ')) << "no key bar on the entry screen";
  EXPECT_TRUE(p.Screen().CursorVisible());
  EXPECT_EQ(p.Screen().Shape(), CursorShape::Underline);
  EXPECT_EQ(p.Screen().Row(), 6);
  EXPECT_EQ(p.Screen().Column(), 12) << "typing starts after the prompt's space";
}

TEST(EntryScreen, EachValueAfterItsLabelInWhite) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(ExampleValues());
  p.Run();
  const int firstTyped[] = {12, 11, 11, 16, 8, 20, 10, 6, 18, 15, 16, 21};
  for (int i = 0; i < 12; ++i) {
    const std::string& value = ExampleValues()[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.Text(6 + i, firstTyped[i], static_cast<int>(value.size())), value) << "field " << i + 1;
    if (!value.empty()) {
      EXPECT_EQ(p.AttrAt(6 + i, firstTyped[i]), kWhite);
    }
  }
  EXPECT_EQ(p.Text(22, 26, 44), "<<  You Wish To Save This Data    Y / N   >>");
  EXPECT_EQ(p.AttrAt(22, 26), kLightGreen);
  EXPECT_FALSE(p.Screen().CursorVisible());
}

TEST(EntryScreen, YesSavesTheExactFormShowsWhereAndRestartsInWhite) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  p.Run();
  EXPECT_EQ(p.Text(22, 8, 35), "Data Saved In File [ MeriVand.Txt ]");
  EXPECT_EQ(p.AttrAt(22, 8), kWhite);
  EXPECT_EQ(p.AttrAt(22, 29), kLightGreen);
  EXPECT_EQ(p.AttrAt(22, 41), kWhite);
  const auto file = p.ReadFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 750u);
  EXPECT_EQ(*file, FormFile(ExampleValues()));

  HeadlessProgram after;
  after.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('Y')).Wait(6);
  after.Run();
  EXPECT_EQ(after.Text(22, 3, 22), "F1 > Created Car Info.") << "five seconds later, the main screen";
  EXPECT_EQ(after.AttrAt(2, 25), kWhite);
}

TEST(EntryScreen, AKeyEndsTheSavedMessageAndIsConsumed) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(kEmpty).Press(Key('Y')).PressTogether({Key('a'), Key('b')});
  p.Run();
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.");
  EXPECT_EQ(p.ReadFile()->size(), 636u);
}

TEST(EntryScreen, NoLeavesTheFileAndRestartsInLightGreen) {
  HeadlessProgram p;
  p.WriteFile("old form\r\n");
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('n'));
  p.Run();
  EXPECT_EQ(p.ReadFile(), "old form\r\n");
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.");
  EXPECT_EQ(p.AttrAt(2, 25), kLightGreen);
  EXPECT_EQ(p.AttrAt(3, 3), kLightGreen);
  HeadlessProgram none;
  none.Press(Fn(1)).FillForm(kEmpty).Press(Key('N'));
  none.Run();
  EXPECT_FALSE(none.ReadFile());
}

TEST(EntryScreen, OtherKeysAtTheQuestionAreIgnored) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(kEmpty).Press({kEnter, kEsc, Key('x'), Ext(scan::Up), Key(' '), Fn(2)});
  p.Run();
  ASSERT_FALSE(p.ended);
  EXPECT_EQ(p.Text(22, 26, 44), "<<  You Wish To Save This Data    Y / N   >>");
  EXPECT_FALSE(p.ReadFile());
}

TEST(EntryScreen, LongEntryWrapsAndPushesTheNextFieldDown) {
  HeadlessProgram p;
  const std::string longName(75, 'n');  // 69 fit on row 6
  p.Press(Fn(1)).TypeLine(longName).Type("addr");
  p.Run();
  EXPECT_EQ(p.Text(6, 12, 69), longName.substr(0, 69));
  EXPECT_EQ(p.Text(7, 1, 6), longName.substr(69));
  // Address1 is asked on row 8, at the column after its own label.
  EXPECT_EQ(p.Text(8, 10, 5), " addr");
  EXPECT_EQ(p.Text(8, 1, 9), "Address2:");
}

TEST(EntryScreen, EntriesPushedToRow24Scroll) {
  HeadlessProgram p;
  std::vector<std::string> values(12, std::string(150, 'v'));
  p.Press(Fn(1)).FillForm(values);
  p.Run();
  // Every value took two rows, the later fields were pushed down, and the
  // screen scrolled at row 24: the title left the top.
  EXPECT_NE(p.Text(2, 25, 19), "Merivad Information");
  EXPECT_EQ(p.Text(22, 26, 44), "<<  You Wish To Save This Data    Y / N   >>");
}

TEST(EntryScreen, FunctionKeysDuringTheForm) {
  {  // F5 in a field: ejects after Enter, the form goes on with the next field.
    HeadlessProgram p;
    p.Press(Fn(1)).Type("Pa").Press(Fn(5)).TypeLine("t").Type("x");
    p.Run();
    EXPECT_EQ(p.printer.bytes, "\f");
    EXPECT_EQ(p.Text(6, 11, 4), " Pat");
    EXPECT_EQ(p.Text(7, 10, 2), " x");
  }
  {  // F9 in a field: ends after Enter, nothing saved.
    HeadlessProgram p;
    p.Press(Fn(1)).Type("Pat").Press(Fn(9)).Press(kEnter);
    p.Run();
    ASSERT_TRUE(p.ended);
    EXPECT_FALSE(p.ReadFile());
  }
  {  // F1 during the form is held and dropped by the restart.
    HeadlessProgram p;
    p.Press(Fn(1)).Type("P").Press(Fn(1)).Press(kEnter).FillForm(std::vector<std::string>(11, "")).Press(Key('n'));
    p.Run();
    EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.");
  }
  {  // F3 at the question prints the file on disk; the form is lost.
    HeadlessProgram p;
    p.WriteFile("A\r\n");
    p.Press(Fn(1)).FillForm(ExampleValues()).Press(Fn(3));
    p.Run();
    EXPECT_EQ(p.printer.bytes.substr(0, testing::PrintoutHead().size()), testing::PrintoutHead());
    EXPECT_EQ(p.ReadFile(), "A\r\n");
    EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.");
  }
  {  // F11 in a field: the about screen after Enter, the form lost.
    HeadlessProgram p;
    p.Press(Fn(1)).Type("P").Press(Fn(11)).Press(kEnter);
    p.Run();
    EXPECT_EQ(p.Text(7, 31, 8), "MeriVand");
  }
}

TEST(EntryScreen, APastedBlockIsTakenAsTyping) {
  HeadlessProgram p;
  std::vector<KeyPress> paste;
  for (int i = 0; i < 3000; ++i) paste.push_back(Key(static_cast<char>('a' + i % 26)));
  paste.push_back(kEnter);
  for (const char c : std::string("second")) paste.push_back(Key(c));
  p.Press(Fn(1)).PressTogether(paste);
  p.Run();
  EXPECT_EQ(p.display.beeps, 1) << "the characters past 255 beep, once for the whole paste";
  // 255 characters from column 12 of row 6 end on row 9; Address1 follows on row 10.
  EXPECT_EQ(p.Text(10, 10, 7), " second");
}

TEST(EntryScreen, TwoFunctionKeysInAFieldRunNewestFirst) {
  const struct {
    KeyPress first, second;
    const char* printed;
  } cases[] = {
      {Fn(5), Fn(9), ""},    // the quit strikes at the eject's first step
      {Fn(9), Fn(5), "\f"},  // the eject strikes at the quit's first step, then the quit ends it
  };
  for (const auto& c : cases) {
    HeadlessProgram p;
    p.Press(Fn(1)).Type("Pat").Press({c.first, c.second, kEnter});
    p.Run();
    ASSERT_TRUE(p.ended);
    EXPECT_EQ(p.ended->exitCode, 0);
    EXPECT_EQ(p.printer.bytes, c.printed);
  }
}

}  // namespace
}  // namespace merivand::testing
