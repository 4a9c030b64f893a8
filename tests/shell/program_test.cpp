// The whole program: how it ends, and the reports.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "contracts/run_time_error.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

// Compares character and colour of all 2000 cells, so a blank left in another colour counts as a
// difference.
bool AllBlankIn(const HeadlessProgram& p, std::uint8_t attr) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (p.Screen().At(row, col) != Cell{' ', attr}) return false;
    }
  }
  return true;
}

TEST(Quit, F9ClearsInLightGreyAndEndsWithZeroWhateverTheModifiers) {
  // Each element is cast because a braced list in a range-for needs one common type.
  for (std::uint8_t mods : {std::uint8_t{0}, std::uint8_t{ModShift}, std::uint8_t{ModCtrl}, std::uint8_t{ModAlt}}) {
    HeadlessProgram p;
    p.Press(Fn(9, mods));
    p.Run();
    ASSERT_TRUE(p.ended) << int(mods);
    EXPECT_EQ(p.ended->exitCode, 0);
    EXPECT_EQ(p.ended->signal, 0);
    EXPECT_TRUE(AllBlankIn(p, Attribute(7, 0)));
    EXPECT_EQ(p.Screen().Row(), 1);
    EXPECT_EQ(p.Screen().Column(), 1);
    EXPECT_TRUE(p.printer.bytes.empty());
  }
}

TEST(ErrorReport, UntrappedPrinterErrorEndsWith255AndTheExactLine) {
  for (const bool interactive : {true, false}) {
    HeadlessProgram p;
    p.interactive = interactive;
    p.printer.openError = err::DeviceUnavailable;
    p.Press(Fn(5));
    // An interactive run stops at the prompt until a key comes; without this one it would never
    // end and the check of ended below would fail.
    if (interactive) p.Wait(1).Press(Key('x'));
    p.Run();
    ASSERT_TRUE(p.ended) << interactive;
    EXPECT_EQ(p.ended->exitCode, 255);
    // The report stands at the cursor, which the clock left at row 4; at
    // 81 characters it wraps onto row 6.
    const std::string report = p.Row(5) + p.Row(6).substr(0, 1);
    EXPECT_TRUE(std::regex_match(
        report,
        std::regex("Device unavailable in line No line number in module MERIVAND at address [0-9A-F]{4}:[0-9A-F]{4}")))
        << report;
    // Compares two truth values: the prompt must be there when interactive and absent when not.
    EXPECT_EQ(p.Row(8).substr(0, 33) == "Press any key to return to system", interactive);
  }
}
// Two separate programs fail in the same way, and both rows are compared whole, so an address that
// varied between runs would show up here.
TEST(ErrorReport, SameFailureSameAddress) {
  std::string lines[2];
  for (std::string& line : lines) {
    HeadlessProgram p;
    p.printer.openError = err::DeviceUnavailable;
    p.interactive = false;
    p.Press(Fn(5));
    p.Run();
    line = p.Row(5) + p.Row(6);
  }
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(ErrorReport, NoF11KeyStopsAtFirstMainScreenWithError5) {
  HeadlessProgram p;
  p.interactive = false;
  p.Run({.hasF11F12 = false});
  ASSERT_TRUE(p.ended);
  // The menu line normally stands on row 22; two rows of scrolling bring it to row 20, with the
  // report on row 22.
  EXPECT_EQ(p.ended->exitCode, 255);
  // The report's line ends and its wrap past column 80 scrolled the screen.
  EXPECT_EQ(p.Text(20, 3, 22), "F1 > Created Car Info.") << "drawn before the arming failed";
  EXPECT_EQ(p.Row(22).substr(0, 25), "Illegal function call in ");
}

TEST(BreakReport, CtrlCInALineInputEndsWithZero) {
  HeadlessProgram p;
  p.interactive = false;
  p.Press(Fn(1)).Type("Pat").Press(Key('\x03'));
  p.Run();
  ASSERT_TRUE(p.ended);
  EXPECT_EQ(p.ended->exitCode, 0);
  // The break text follows directly after the three typed letters: a blank, Pat, *Break* and a
  // blank make the 12 columns.
  EXPECT_EQ(p.Text(6, 11, 12), " Pat*Break* ");
  EXPECT_FALSE(p.ReadFile()) << "nothing saved";
}

TEST(BreakReport, PromptWaitsForOneKeyWhenInteractive) {
  HeadlessProgram p;
  p.Press(Fn(1)).Type("Pat").Press(Key('\x03'));
  p.Run();
  // Run returns when the script is used up, even though the program has not ended, so an empty
  // ended means that it is still waiting.
  EXPECT_FALSE(p.ended) << "still waiting at the prompt";
  EXPECT_EQ(p.Row(7).substr(0, 33), "Press any key to return to system");
  HeadlessProgram q;
  // The wait lets the prompt appear first. F9 then serves as the key that the prompt wants.
  q.Press(Fn(1)).Type("Pat").Press(Key('\x03')).Wait(1).Press(Fn(9));
  q.Run();
  ASSERT_TRUE(q.ended);
  EXPECT_EQ(q.ended->exitCode, 0) << "any key ends the prompt, a function key too";
}

TEST(Stop, SignalDuringTheFormEndsWithItsNumberAndSavesNothing) {
  HeadlessProgram p;
  p.Press(Fn(1)).Type("Pat");
  // The stop is requested at the next wait after the typing, while the form is still open and
  // unsaved. The exit code follows the shell's custom of 128 plus the signal number, here 143.
  p.script.AtNextWaitDo([](Keyboard& k) { k.RequestStop(StopReason::Signal, 15); });
  p.Run();
  ASSERT_TRUE(p.ended);
  EXPECT_EQ(p.ended->signal, 15);
  EXPECT_EQ(p.ended->exitCode, 128 + 15);
  EXPECT_FALSE(p.ReadFile());
}

TEST(Stop, TerminalGoneEndsAtOnce) {
  HeadlessProgram p;
  p.script.AtNextWaitDo([](Keyboard& k) { k.RequestStop(StopReason::HangUp); });
  p.Run();
  ASSERT_TRUE(p.ended);
  // A hang-up carries no signal number, unlike the stop in the test above.
  EXPECT_EQ(p.ended->signal, 0);
}

}  // namespace
}  // namespace merivand::testing
