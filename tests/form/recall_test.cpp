// Up on the entry screen: the value saved for the field being typed, read
// from the form file when F1 was pressed; Down: what was typed before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_layout.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

const KeyPress kUp = Ext(scan::Up);
const KeyPress kDown = Ext(scan::Down);

TEST(Recall, EnterThroughTwelveRecalledValuesSavesTheSameFile) {
  std::vector<std::string> values = testing::ExampleValues();
  values[0] = "  Jos\x82 Mu\xa4oz ";  // spaces around it and code page letters stay
  values[2] = std::string(255, 'w');  // the longest value
  const std::string saved = testing::FormFile(values);
  HeadlessProgram p;
  p.WriteFile(saved);
  p.Press(Fn(1));
  for (int field = 0; field < 12; ++field) p.Press(kUp).Press(kEnter);
  p.Press(Key('y'));
  p.Run();
  EXPECT_EQ(p.ReadFile(), saved);
  EXPECT_EQ(p.display.beeps, 1) << "only the empty Fax beeps";
}

TEST(Recall, UpShowsTheSavedValueAndDownWhatWasTyped) {
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(testing::ExampleValues()));
  p.Press(Fn(1)).Type("a much longer line than the name").Press(kUp);
  p.Run();
  EXPECT_EQ(p.Row(6), "Your Name: Pat Example" + std::string(58, ' '));
  EXPECT_EQ(p.Screen().Column(), 23) << "the cursor at the end of the value";

  HeadlessProgram q;
  q.WriteFile(testing::FormFile(testing::ExampleValues()));
  q.Press(Fn(1)).Type("abc").Press({Ext(scan::Left), kUp, kDown});
  q.Run();
  EXPECT_EQ(q.Row(6), "Your Name: abc" + std::string(66, ' '));
  EXPECT_EQ(q.Screen().Column(), 14) << "where it was before Up";
}

TEST(Recall, EachFieldRecallsItsOwnValue) {
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(testing::ExampleValues()));
  p.Press(Fn(1)).TypeLine("Someone Else").Press(kUp).Press(kEnter).Press(kUp);
  p.Run();
  EXPECT_EQ(p.Text(6, 12, 12), "Someone Else");
  EXPECT_EQ(p.Text(7, 11, 16), "12 Sample Street");
  EXPECT_EQ(p.Text(8, 11, 5), "Apt 3");
}

// Without a value to bring back, Up and Down beep as they always did.
TEST(Recall, NoSavedValueBeeps) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    int field;  // the field where Up and Down are pressed, after Enter on the others
  };
  std::string noPhone = testing::FormFile(testing::ExampleValues());
  noPhone.erase(noPhone.find("                   Phone: "), 36);
  const Case cases[] = {
      {"no saved form", std::nullopt, 1},
      {"an empty file", "", 1},
      {"an empty saved value (Fax)", testing::FormFile(testing::ExampleValues()), 8},
      {"no line of that label", noPhone, 5},
      {"a file of another layout", "Your Name: Pat Example\r\n", 1},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    if (c.file) p.WriteFile(*c.file);
    p.Press(Fn(1));
    for (int field = 1; field < c.field; ++field) p.Press(kEnter);
    p.Type("ab").Press(kUp).Press(kDown);
    p.Run();
    EXPECT_EQ(p.display.beeps, 2) << c.name;
    EXPECT_EQ(p.Text(5 + c.field, 1, 1), std::string(1, "YAACPIPFIVLD"[c.field - 1])) << c.name;
    EXPECT_NE(p.Row(5 + c.field).find(": ab"), std::string::npos) << c.name << ": the line as typed";
  }
}

TEST(Recall, TheFormIsReadWhenF1WasPressed) {
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(testing::ExampleValues()));
  p.Press(Fn(1));
  p.script.AtNextWaitDo([&p](Keyboard&) { p.WriteFile(testing::FormFile(std::vector<std::string>(12, "later"))); });
  p.Press(kUp);
  p.Run();
  EXPECT_EQ(p.Text(6, 12, 11), "Pat Example");
}

// A line of a hand-edited file longer than any value: Up brings back what a
// value holds, its first 255 characters.
TEST(Recall, AVeryLongLineBringsBackItsFirst255Characters) {
  std::vector<std::string> values = testing::ExampleValues();
  values[0] = std::string(300, 'a') + std::string(10000, 'b');
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(values));
  p.Press(Fn(1)).Press(kUp);
  p.Run();
  EXPECT_EQ(p.Text(6, 12, 69), std::string(69, 'a'));
  EXPECT_EQ(p.Row(9), std::string(26, 'a') + std::string(54, ' ')) << "69 + 80 + 80 + 26 = 255 characters";
  EXPECT_EQ(p.Text(10, 1, 6), "Phone:");
}

}  // namespace
}  // namespace merivand::testing
