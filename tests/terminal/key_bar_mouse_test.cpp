// The key bar under a real terminal's mouse: clicks reported while the bar is
// shown work as the keys, and reporting is off everywhere else and on the way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "pty_terminal.h"
#include "support/processes.h"

namespace merivand::terminal {
namespace {

// A printer file that does not exist yet counts as empty, so this can be polled before anything is
// printed.
std::string Printed(const PtyTerminal& t) { return t.ReadFile("printer.out").value_or(""); }

TEST(KeyBarMouse, ClicksOnTheLabelsWorkAsTheKeys) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  // Waited for separately, as the screen's text may be complete before the mode is switched on.
  ASSERT_TRUE(t.WaitFor([&] { return t.MouseReporting(); }, 5)) << "reporting is on with the key bar";

  t.Click(22, 55);
  EXPECT_TRUE(t.WaitFor([&] { return Printed(t) == "\f"; }, 5)) << "F5 > Eject: " << Escaped(Printed(t));
  t.Click(22, 62);
  t.Click(10, 30);
  // The condition never holds, so this is a plain pause of 0.3 seconds in which an unwanted effect
  // could show.
  t.WaitFor([] { return false; }, 0.3);
  EXPECT_EQ(Printed(t), "\f") << "beside the labels a click does nothing";

  t.Click(22, 10);
  ASSERT_TRUE(t.WaitForText(6, 1, "Your Name:", 5)) << "F1 > Created Car Info.\n" << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return !t.MouseReporting(); }, 5)) << "off once the bar is covered";
  // Reports that come all the same are never typed.
  t.Send("\x1b[<0;55;22M\x1b[<0;55;22mab\x1b[M !!c\r");
  // Sent above were a press and a release in the SGR form and one report in the older form, ESC [
  // M and three bytes. Without them "abc" and Enter remain, and Enter moves the cursor to row 7.
  ASSERT_TRUE(t.WaitFor([&] { return t.CursorPosition().first == 7; }, 5)) << t.Dump();
  // The 15 cells include the one after "abc", so a leftover byte of a report would show there.
  EXPECT_EQ(t.Text(6, 1, 15), "Your Name: abc ");
  // The press report carried the position of the Eject label; acting on it would have printed a
  // second form feed.
  EXPECT_EQ(Printed(t), "\f");
  t.Key("F9");
  t.Send("\r");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
}

TEST(KeyBarMouse, AClickOnQuitEndsWithReportingOff) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.MouseReporting(); }, 5));
  t.Click(22, 70);
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  // Checked after the exit, so it is the state the shell would inherit.
  EXPECT_FALSE(t.MouseReporting());
  EXPECT_TRUE(t.CursorVisible());
}

TEST(KeyBarMouse, OffWhileStoppedOnAgainAfterTheContinue) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.MouseReporting(); }, 5));
  t.Signal(SIGTSTP);
  EXPECT_TRUE(t.WaitFor([&] { return !t.MouseReporting(); }, 5)) << "the terminal is the shell's while stopped";
  // Continued only once stopped, as a shell does.
  ASSERT_TRUE(t.WaitFor([&] { return testing::ProcessState(t.Pid()) == 'T'; }, 5)) << "not stopped";
  // Reporting goes off before the process has stopped, so that alone is no sign to continue. A
  // SIGCONT sent too early finds a running process, which could then stop with nothing to wake it.
  t.Signal(SIGCONT);
  EXPECT_TRUE(t.WaitFor([&] { return t.MouseReporting(); }, 5));
  // The mode being on again is not enough: a click must also still reach the program and act as
  // F5.
  t.Click(22, 55);
  EXPECT_TRUE(t.WaitFor([&] { return Printed(t) == "\f"; }, 5));
}

TEST(KeyBarMouse, OffWhileAReportWaitsForItsKey) {
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = "/nonexistent-dir/lp";
  PtyTerminal t(options);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.MouseReporting(); }, 5));
  // The click stands for F5, whose printing fails on the missing directory and brings up the
  // report.
  t.Click(22, 55);
  ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find("Press any key") != std::string::npos; }, 5)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return !t.MouseReporting(); }, 5)) << "the report's text can be selected";
  t.WaitFor([] { return false; }, 1);  // the prompt takes keys only after a moment
  t.Send("x");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
}

TEST(KeyBarMouse, NotWhereTheTerminalReportsNoMouse) {
  LaunchOptions options;
  options.env["TERM"] = "vt220";
  PtyTerminal t(options);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  // Something that must not happen cannot be waited for, so the program gets a moment to do it.
  t.WaitFor([] { return false; }, 0.3);
  EXPECT_FALSE(t.MouseReporting());
  // The check above sees only the present state; this one looks through the output so far. Without
  // the final letter, the text matches switching mode 1000 on as well as off.
  EXPECT_EQ(t.Output().find("\x1b[?1000"), std::string::npos);
}

}  // namespace
}  // namespace merivand::terminal
