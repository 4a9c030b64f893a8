/*
 * Runs the program headless with no key or with keys that do nothing, and checks the main screen
 * it draws at start: texts, colours, key bar, running clock and date line. Unless a test sets the
 * clock, the run starts on October 21, 2004 at 14:05:09. The clock has to be set before Run,
 * because the date line is built once at the start. The last part also checks the date conversion
 * directly, without a screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/startup.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

constexpr std::uint8_t kGrey = Attribute(7, 0);
constexpr std::uint8_t kGreen = Attribute(2, 0);
constexpr std::uint8_t kWhite = Attribute(15, 0);

TEST(MainScreen, DrawsEveryTextInPlaceAndColour) {
  HeadlessProgram p;
  p.Run();
  ASSERT_FALSE(p.ended);
  EXPECT_EQ(p.Text(2, 25, 19), "Merivad Information");
  EXPECT_EQ(p.AttrAt(2, 25), kGrey) << "title in the start-up colour";
  EXPECT_EQ(p.Text(3, 3, 16), "October 21, 2004");
  EXPECT_EQ(p.AttrAt(3, 3), kGrey);
  // The text has 65 characters and 15 blanks fill the row to 80, so leftovers behind the text
  // would be noticed.
  EXPECT_EQ(p.Row(6),
            std::string("   This Program Helps Drivers Provide Needed Information Who Have") + std::string(15, ' '));
  EXPECT_EQ(p.Row(7).substr(0, 65), "Been Involved In An Accident.  Often We Don't Think Clearly After");
  EXPECT_EQ(p.Row(8).substr(0, 60), " An Accident -So Placing This Form In Your Vehicle Speeds Up");
  EXPECT_EQ(p.Row(9).substr(0, 64), " Time Involved In An Accident And Provides Accurated Information");
  EXPECT_EQ(p.AttrAt(6, 4), kGreen);
  EXPECT_EQ(p.Row(10), std::string(80, ' '));
  EXPECT_EQ(p.Text(3, 60, 8), "14:05:09");
  EXPECT_EQ(p.AttrAt(3, 60), kWhite) << "the clock keeps the key bar's colour";
  EXPECT_FALSE(p.Screen().CursorVisible());
}

// Offsets into the row string are one less than the column: offset 2 is column 3, where the F1
// label begins. The gaps between labels are white like the labels; just columns 1, 2 and 75 to 80
// keep the green of the blank bar.
TEST(MainScreen, KeyBarColumnsAndColours) {
  HeadlessProgram p;
  p.Run();
  const std::string bar = p.Row(22);
  EXPECT_EQ(bar.substr(2, 22), "F1 > Created Car Info.");
  EXPECT_EQ(bar.substr(27, 20), "F3 > Print Car Info.");
  EXPECT_EQ(bar.substr(50, 10), "F5 > Eject");
  EXPECT_EQ(bar.substr(65, 9), "F9 > Quit");
  for (int col = 1; col <= 80; ++col) {
    const bool fromBlankBar = col <= 2 || col >= 75;
    EXPECT_EQ(p.AttrAt(22, col), fromBlankBar ? kGreen : kWhite) << "column " << col;
  }
  EXPECT_EQ(p.Row(23), std::string(80, ' ')) << "the blank bar's line end scrolled nothing";
  EXPECT_EQ(p.Text(2, 25, 7), "Merivad") << "nothing scrolled";
}

// The first run reaches 9.6 s, shown as 10. The second passes midnight: 58 s and 3 s make 61,
// shown as 00:00:01, while the date line stays on the old day.
TEST(MainScreen, ClockFollowsTheTimeRoundedToTheSecond) {
  HeadlessProgram p;
  p.clock.Set(2004, 10, 21, 14, 5, 9.4);
  p.Wait(0.2);
  p.Run();
  EXPECT_EQ(p.Text(3, 60, 8), "14:05:10") << "9.6 s rounds up";
  HeadlessProgram q;
  q.clock.Set(2004, 10, 21, 23, 59, 58.0);
  q.Wait(3.0);
  q.Run();
  EXPECT_EQ(q.Text(3, 60, 8), "00:00:01");
  EXPECT_EQ(q.Text(3, 3, 16), "October 21, 2004") << "the date line is built once per start";
}

// Ten seconds at two wake-ups each make about 20 waits, so a limit of 25 leaves a little room but
// fails a loop that polls.
TEST(MainScreen, IdleLoopSleepsBetweenClockChanges) {
  HeadlessProgram p;
  p.Wait(10);
  p.Run();
  // About two wake-ups a second: the shown time changes at each half second.
  EXPECT_LE(p.script.waits, 25);
  EXPECT_EQ(p.Text(3, 60, 8), "14:05:19");
}

// F1, F3, F5, F9 and F11 are left out because they act on this screen. The script has no wait, so
// the clock row can be compared as well.
TEST(MainScreen, OrdinaryKeysChangeNothing) {
  HeadlessProgram before;
  before.Run();
  HeadlessProgram p;
  p.Type("hello").Press({kEnter, kEsc, Ext(scan::Up), Ext(scan::Left), Fn(2), Fn(4), Fn(10), Fn(12), Ext(scan::PgDn)});
  p.Run();
  ASSERT_FALSE(p.ended);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(p.Row(row), before.Row(row)) << "row " << row;
}

TEST(DateLine, MonthSpelledInFullDayKeepsItsZero) {
  // The empty first entry lets the month number serve as the index: "10" picks October.
  const std::vector<std::string> months{"",     "January", "February",  "March",   "April",    "May",     "June",
                                        "July", "August",  "September", "October", "November", "December"};
  const std::pair<const char*, const char*> cases[] = {
      {"10-21-2004", "October 21, 2004"},
      {"05-07-2003", "May 07, 2003"},
      {"12-31-1999", "December 31, 1999"},
      {"01-01-2027", "January 01, 2027"},
  };
  for (const auto& [date, expected] : cases) EXPECT_EQ(LongDate(months, date), expected) << date;
}

TEST(DateLine, ComesFromTheClockAtStart) {
  HeadlessProgram p;
  p.clock.Set(2003, 5, 7, 9, 0, 0);
  p.Run();
  EXPECT_EQ(p.Text(3, 3, 12), "May 07, 2003");
}

}  // namespace
}  // namespace merivand::testing
