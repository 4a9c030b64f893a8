/*
 * Opens the about screen with F11 in a scripted headless run and checks its text, its colours and
 * how long it stays. The timing tests come in pairs: one run stops shortly before ten seconds and
 * must still show the screen, a second stops shortly after and must show the main screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/headless.h"

namespace merivand::testing {
namespace {

constexpr std::uint8_t kGreen = Attribute(2, 0);
constexpr std::uint8_t kWhite = Attribute(15, 0);

// Rows and columns count from 1 in Text and AttrAt, but a Row string is indexed from 0, so
// p.Row(9)[6] is column 7.
TEST(AboutScreen, ElevenLinesFromRow6) {
  HeadlessProgram p;
  p.Press(Fn(11));
  p.Run();
  const std::string stars = " " + std::string(70, '*');
  EXPECT_EQ(p.Text(2, 25, 19), "Merivad Information");
  EXPECT_EQ(p.AttrAt(2, 25), kWhite);
  EXPECT_EQ(p.Text(3, 3, 16), "October 21, 2004");
  EXPECT_EQ(p.Row(6).substr(0, 71), stars);
  EXPECT_EQ(p.Row(7).substr(0, 38), std::string(30, ' ') + "MeriVand");
  EXPECT_EQ(p.Row(9).substr(0, 6), std::string(6, ' '));
  EXPECT_NE(p.Row(9)[6], ' ') << "the author from column 7";
  EXPECT_NE(p.Row(9)[51], ' ') << "the date from column 52";
  EXPECT_NE(p.Row(9)[64], ' ') << "to column 65";
  EXPECT_EQ(p.Row(9).substr(65), std::string(15, ' '));
  EXPECT_EQ(p.Row(11).substr(0, 36), std::string(36, ' '));
  EXPECT_NE(p.Row(11)[36], ' ') << "the contact label from column 37";
  EXPECT_NE(p.Row(11).find('@'), std::string::npos);
  EXPECT_EQ(p.Row(13).substr(0, 68), "  Program Designed To Allow Drivers To Provide Important Information");
  EXPECT_EQ(p.Row(14).substr(0, 18), "After An Accident!");
  EXPECT_EQ(p.Row(16).substr(0, 71), stars);
  EXPECT_EQ(p.AttrAt(6, 2), kGreen);
  EXPECT_EQ(p.Row(22), std::string(80, ' '));
}

// The restarted main screen is told from the first one by its title, which is green here.
TEST(AboutScreen, StaysTenSecondsWhateverIsTypedThenRestartsInGreen) {
  HeadlessProgram p;
  p.Press(Fn(11)).Type("abc").Press({kEnter, kEsc, Ext(scan::Up)}).Wait(9.9);
  p.Run();
  EXPECT_EQ(p.Text(7, 31, 8), "MeriVand") << "still there after 9.9 s";
  HeadlessProgram q;
  q.Press(Fn(11)).Type("abc").Wait(10.2);
  q.Run();
  EXPECT_EQ(q.Text(22, 3, 22), "F1 > Created Car Info.");
  EXPECT_EQ(q.AttrAt(2, 25), kGreen);
  EXPECT_EQ(q.AttrAt(22, 3), kWhite);
  EXPECT_EQ(q.Row(24), std::string(80, ' ')) << "no trace of the typed keys";
}

// From 23:59:55 the ten seconds end at 00:00:05, so the runs stop at 00:00:04.5 and 00:00:05.5.
TEST(AboutScreen, AcrossMidnightEndsTenSecondsLater) {
  HeadlessProgram p;
  p.clock.Set(2004, 10, 21, 23, 59, 55);
  p.Press(Fn(11)).Wait(9.5);
  p.Run();
  EXPECT_EQ(p.Text(7, 31, 8), "MeriVand");
  HeadlessProgram q;
  q.clock.Set(2004, 10, 21, 23, 59, 55);
  q.Press(Fn(11)).Wait(10.5);
  q.Run();
  EXPECT_EQ(q.Text(22, 3, 22), "F1 > Created Car Info.");
  EXPECT_EQ(q.Text(3, 3, 16), "October 22, 2004") << "the restart built the new date";
}

// F5 comes at 3 s, so the runs stop at 9.5 s and 10.5 s; a wait begun afresh by F5 would last
// until 13 s and fail the second run.
TEST(AboutScreen, F5EjectsAndKeepsTheDeadline) {
  HeadlessProgram p;
  p.Press(Fn(11)).PressAfter(3, Fn(5)).Wait(6.5);
  p.Run();
  EXPECT_EQ(p.printer.bytes, "\f");
  EXPECT_EQ(p.Text(7, 31, 8), "MeriVand");
  HeadlessProgram q;
  q.Press(Fn(11)).PressAfter(3, Fn(5)).Wait(7.5);
  q.Run();
  EXPECT_EQ(q.Text(22, 3, 22), "F1 > Created Car Info.");
}

// The run goes on to 14 s, well past the ten seconds, so a wait that survived F1 would show.
TEST(AboutScreen, F1LeavesItForTheForm) {
  HeadlessProgram p;
  p.Press(Fn(11)).PressAfter(2, Fn(1)).Wait(12);
  p.Run();
  EXPECT_EQ(p.Row(6).substr(0, 10), "Your Name:") << "the about screen never came back";
}

}  // namespace
}  // namespace merivand::testing
