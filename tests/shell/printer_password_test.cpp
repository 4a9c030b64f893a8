/*
 * Drives the password prompt that F3 brings up when the printer wants a password, from the masked
 * typing to the print-out or the missing-file message. AskedFor gives every test the same start: a
 * form file, the wanted password and F3. The tests add their keys and waits to that script, and
 * only Run plays it, so the printer must be set up first. Afterwards they read the screen, the
 * bytes at the printer and the number of times it asked.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/form_layout.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

const std::string& kHead = testing::PrintoutHead();
const std::string& kTail = testing::PrintoutTail();
using testing::FramedLine;

const std::string kPrompt = "Password for ann on printhost:";

// F3 to a printer that wants `password`, with the form file "A".
HeadlessProgram& AskedFor(HeadlessProgram& p, const std::string& password = "s3cret") {
  p.WriteFile("A\r\n");
  p.printer.passwordWanted = password;
  return p.Press(Fn(3));
}

// Searches row by row, so a text that wraps onto the next row is not found.
bool ScreenShows(const HeadlessProgram& p, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (p.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(PrinterPassword, AskedOnTheMenuRowUnseenWhileTheClockGoesOn) {
  HeadlessProgram p;
  AskedFor(p).Type("s3c").Wait(2);
  p.Run();
  EXPECT_EQ(p.Text(22, 8, kPrompt.size()), kPrompt);
  EXPECT_EQ(p.AttrAt(22, 8), Attribute(10, 0));
  // The prompt is 30 characters long, so the field starts at column 38 and the first star stands
  // at 39, where the colour is checked below.
  EXPECT_EQ(p.Text(22, 8 + kPrompt.size(), 5), " *** ") << "masked";
  EXPECT_EQ(p.AttrAt(22, 9 + kPrompt.size()), Attribute(15, 0));
  EXPECT_TRUE(p.Screen().CursorVisible());
  EXPECT_EQ(p.Text(3, 60, 8), "14:05:11") << "the clock goes on";
  EXPECT_FALSE(ScreenShows(p, "s3c"));
  EXPECT_EQ(p.printer.bytes, "") << "nothing printed while it waits";
}

TEST(PrinterPassword, EnterSendsItAndThePageGoesOut) {
  HeadlessProgram p;
  AskedFor(p).TypeLine("s3cret").Wait(1);
  p.Run();
  EXPECT_EQ(p.printer.passwordAsks, 1);
  EXPECT_EQ(p.printer.bytes, kHead + FramedLine("A") + kTail);
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.") << "a fresh main screen";
  EXPECT_FALSE(ScreenShows(p, "s3cret"));
  EXPECT_FALSE(p.Screen().CursorVisible());
}

TEST(PrinterPassword, AWrongOneIsAskedOnceMoreThenGivenUp) {
  HeadlessProgram right;
  AskedFor(right).TypeLine("wrong").TypeLine("s3cret").Wait(1);
  right.Run();
  // Counts both the refused password and the accepted one.
  EXPECT_EQ(right.printer.passwordAsks, 2);
  EXPECT_EQ(right.printer.bytes, kHead + FramedLine("A") + kTail);

  HeadlessProgram wrong;
  AskedFor(wrong).TypeLine("wrong").TypeLine("again").Wait(1);
  wrong.Run();
  EXPECT_EQ(wrong.printer.passwordAsks, 2);
  // After the second refusal no byte has gone out, not even the head of the page.
  EXPECT_EQ(wrong.printer.bytes, "");
  EXPECT_EQ(wrong.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  EXPECT_EQ(wrong.Row(23).substr(0, 55), "printer: queue office at printhost refused the password");
}

TEST(PrinterPassword, EscGivesUpWithTheMessageAtOnce) {
  HeadlessProgram p;
  // The wait is a tenth of a second, so the message has to follow Esc directly and not some
  // time-out.
  AskedFor(p).Type("s3").Press(kEsc).Wait(0.1);
  p.Run();
  EXPECT_EQ(p.printer.passwordAsks, 1);
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  EXPECT_FALSE(p.Screen().CursorVisible());
}

TEST(PrinterPassword, FunctionKeysStayEvents) {
  HeadlessProgram quit;
  // F9 comes in the middle of a half-typed password and must still act as the quit key.
  AskedFor(quit).Type("s3").Press(Fn(9)).Wait(1);
  quit.Run();
  ASSERT_TRUE(quit.ended);
  EXPECT_EQ(quit.ended->exitCode, 0) << "F9 quits at once";
  EXPECT_EQ(quit.printer.bytes, "");
  EXPECT_FALSE(ScreenShows(quit, "Didn't Find File"));

  HeadlessProgram about;
  AskedFor(about).Press(Fn(11)).Wait(1);
  about.Run();
  EXPECT_FALSE(about.ended);
  EXPECT_FALSE(ScreenShows(about, kPrompt)) << "the about screen took over";
}

}  // namespace
}  // namespace merivand::testing
