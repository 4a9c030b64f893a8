// A click on a label of the main screen's key bar works as its key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless.h"

namespace merivand::testing {
namespace {

// What a run leaves: every row, the printer's bytes, how it ended.
struct Outcome {
  std::vector<std::string> rows;
  std::string printed;
  // Empty while the program is still running, which keeps that apart from an exit with code 0.
  std::optional<int> exitCode;
  bool operator==(const Outcome&) const = default;
};

// The file gives F3 a form to print instead of the missing-file message. The rows include the
// clock, so two outcomes can be equal only if both runs stop at the same shown time; the common
// one-second wait sees to that.
Outcome RunWith(const std::function<void(HeadlessProgram&)>& script) {
  HeadlessProgram p;
  p.WriteFile("A form\r\n");
  script(p);
  p.Wait(1);
  p.Run();
  Outcome o;
  for (int row = 1; row <= 25; ++row) o.rows.push_back(p.Row(row));
  o.printed = p.printer.bytes;
  if (p.ended) o.exitCode = p.ended->exitCode;
  return o;
}

// The columns are those of the label texts: "F5 > Eject" has 10 characters from column 51, so it
// ends in column 60. Its first, middle and last columns, 51, 55 and 60, must each leave what
// pressing F5 leaves.
TEST(KeyBarClick, EachLabelFromEndToEndIsItsKey) {
  struct Case {
    int firstColumn;
    int lastColumn;
    int key;
  };
  for (const Case c : {Case{3, 24, 1}, Case{28, 47, 3}, Case{51, 60, 5}, Case{66, 74, 9}}) {
    const Outcome pressed = RunWith([&](HeadlessProgram& p) { p.Press(Fn(c.key)); });
    for (const int column : {c.firstColumn, (c.firstColumn + c.lastColumn) / 2, c.lastColumn}) {
      EXPECT_EQ(RunWith([&](HeadlessProgram& p) { p.Click(22, column); }), pressed)
          << "F" << c.key << " clicked in column " << column;
    }
  }
}

// Each script is compared with a run that has no input at all. The columns tried in row 22 include
// the direct neighbours of labels, such as 2 and 25 around F1. The drags show that a click needs
// the left button and needs press and release on the same label.
TEST(KeyBarClick, AnyOtherClickDoesNothing) {
  const Outcome idle = RunWith([](HeadlessProgram&) {});
  struct Case {
    const char* what;
    std::function<void(HeadlessProgram&)> script;
  };
  const std::vector<Case> cases{
      {"gap before F1", [](HeadlessProgram& p) { p.Click(22, 2); }},
      {"gap after F1", [](HeadlessProgram& p) { p.Click(22, 25); }},
      {"gap before F3", [](HeadlessProgram& p) { p.Click(22, 27); }},
      {"gap after F5", [](HeadlessProgram& p) { p.Click(22, 61); }},
      {"after F9", [](HeadlessProgram& p) { p.Click(22, 75); }},
      {"row above", [](HeadlessProgram& p) { p.Click(21, 55); }},
      {"row below", [](HeadlessProgram& p) { p.Click(23, 55); }},
      {"the clock", [](HeadlessProgram& p) { p.Click(3, 62); }},
      {"right button", [](HeadlessProgram& p) { p.Drag(22, 55, 22, 55, 3); }},
      {"middle button", [](HeadlessProgram& p) { p.Drag(22, 55, 22, 55, 2); }},
      {"pressed on F5, released on F9", [](HeadlessProgram& p) { p.Drag(22, 55, 22, 70); }},
      {"pressed beside F5, released on it", [](HeadlessProgram& p) { p.Drag(22, 62, 22, 55); }},
      {"pressed on F5, released beside it", [](HeadlessProgram& p) { p.Drag(22, 55, 21, 55); }},
  };
  for (const Case& c : cases) EXPECT_EQ(RunWith(c.script), idle) << c.what;
}

TEST(KeyBarClick, FollowsTheRulesOfTheKey) {
  HeadlessProgram twice;
  twice.Click(22, 55).Click(22, 55);
  twice.Run();
  EXPECT_EQ(twice.printer.bytes, "\f\f") << "the second click is held while the first ejects";

  // The entry screen covers the bar: a click there is neither typed nor taken.
  HeadlessProgram form;
  // The P must land in column 12, the first place of the field, which shows that the click put
  // nothing into the input.
  form.Press(Fn(1)).Click(22, 55).Type("P").Press(kEnter);
  form.Run();
  EXPECT_EQ(form.printer.bytes, "");
  EXPECT_EQ(form.Text(6, 12, 1), "P");

  // A restart draws the bar afresh, and it answers again.
  HeadlessProgram restarted;
  // Twelve empty answers and the n bring the main screen back; the single form feed then comes
  // from the click.
  restarted.Press(Fn(1)).FillForm(std::vector<std::string>(12, "")).Press(Key('n')).Click(22, 55);
  restarted.Run();
  EXPECT_EQ(restarted.printer.bytes, "\f");
}

// No file is written here, so F3 brings up the message. Column 55 would eject and column 70 would
// quit, hence the checks on the printer's bytes and on the end of the program.
TEST(KeyBarClick, NotWhileTheMissingFileMessageCoversTheBar) {
  HeadlessProgram p;
  p.Press(Fn(3)).Click(22, 55).Click(22, 70);
  p.Run();
  EXPECT_EQ(p.printer.bytes, "");
  EXPECT_FALSE(p.ended);
  EXPECT_NE(p.Row(22).find("Didn't Find File "), std::string::npos) << "the message still stands";
}

// F5 fails on the printer and leaves the report's prompt waiting for a key. The label is still
// readable in row 22, so the text on the screen alone does not tell whether the bar answers.
TEST(KeyBarClick, NotOnceAReportStandsAboveTheBar) {
  HeadlessProgram p;
  p.printer.openError = 24;
  p.Press(Fn(5)).Wait(1).Click(22, 55).Click(22, 70);
  p.Run();
  EXPECT_FALSE(p.ended) << "the clicks are no key for the report's prompt";
  EXPECT_EQ(p.Text(22, 51, 10), "F5 > Eject") << "the bar still shows below the report";
  EXPECT_FALSE(p.Screen().ShownKeyBar().Shown());
}

}  // namespace
}  // namespace merivand::testing
