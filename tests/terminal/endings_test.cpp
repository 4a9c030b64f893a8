// The ways the program ends, and what each leaves on the terminal: the screen,
// the exit status and the terminal's modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "pty_terminal.h"

namespace merivand::terminal {
namespace {

// Searched for in Screen(), which is 25 rows of 80 cells without line breaks, so an offset modulo
// 80 is a column counted from 0.
const std::string kPrompt = "Press any key to return to system";

// Comparing text with "" makes a failure print the fields that differ.
void ExpectModesRestored(const PtyTerminal& t) { EXPECT_EQ(ModesDiff(t.InitialTermios(), t.Termios()), ""); }

// The closing prompt may drop keys typed during its short pause: press until the program ends.
std::optional<ExitStatus> PressUntilExit(PtyTerminal& t, double seconds) {
  // Each key gets half a second to take effect, so 10 seconds allow up to 20 presses.
  for (double waited = 0; waited < seconds; waited += 0.5) {
    t.Send("x");
    if (auto end = t.WaitExit(0.5)) return end;
  }
  return std::nullopt;
}

TEST(Quit, F9LeavesABlankScreenAndTheTerminalAsItWas) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  const termios running = t.Termios();
  // Also gives the last check its worth: had the program never changed the modes, finding them
  // unchanged at the end would prove nothing.
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << "the program should run the terminal raw";

  t.Key("F9");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(end->signal, 0);
  EXPECT_EQ(t.Screen(), std::string(25 * 80, ' ')) << t.Dump();
  // The last clear is in the terminal's own colours: a light terminal is whole again.
  for (int r = 1; r <= 25; ++r) {
    // ASSERT stops at the first wrong cell, where EXPECT could print 2000 failures.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(t.PcColour(r, c), (PcColours{-1, -1})) << "row " << r << " col " << c;
  }
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.CursorPosition(), std::make_pair(1, 1));
  ExpectModesRestored(t);
}

// A printer that takes nothing (a FIFO whose reader never reads): while the
// print-out waits for it the clock goes on, and F9 ends the program within a
// second, the page given up, without the missing-file message.
TEST(Quit, F9EndsTheProgramAtOnceWhileThePrinterTakesNothing) {
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = "printer.fifo";
  PtyTerminal t(options);
  const std::string fifo = (t.Dir() / "printer.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string form;
  for (int i = 0; i < 2000; ++i) form += std::string(100, 'x') + "\r\n";
  t.WriteFile("MeriVand.Txt", form);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F3");
  t.WaitFor([] { return false; }, 1);
  const std::string time = t.Text(3, 60, 8);
  EXPECT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 3)) << "the clock stands still\n" << t.Dump();
  ASSERT_TRUE(t.Running()) << "the printer should hold the program";
  const auto pressed = std::chrono::steady_clock::now();
  t.Key("F9");
  const auto end = t.WaitExit(30);
  close(reader);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 1.5)
      << t.Output().substr(t.Output().size() > 3000 ? t.Output().size() - 3000 : 0);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(t.Output().find("Didn't Find File"), std::string::npos);
}

// F5 with no printer to reach: error 68 and nothing armed to take it.
TEST(ErrorReport, EndsWithCode255AndPromptsOnlyWhenInputIsATerminal) {
  const struct {
    const char* name;
    bool stdinFromNull;
  } kCases[] = {{"interactive", false}, {"standard input from /dev/null", true}};
  // The address may vary, so any hexadecimal digits do. The report has 81 characters, one more
  // than a row, and still matches because Screen() joins the rows without a break.
  const std::regex report(
      "Device unavailable in line No line number in module MERIVAND at address [0-9A-F]{4}:[0-9A-F]{4}");

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options;
    // The directory does not exist, so opening the printer fails.
    options.env["MERIVAND_LPT1"] = "/nonexistent-dir/lp";
    options.stdinFromNull = c.stdinFromNull;
    PtyTerminal t(options);
    // The screen is the controlling terminal, whatever standard input is.
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();

    t.Key("F5");
    std::size_t reportAt = 0;
    // Besides answering, this stores where the report begins; reportAt means something only after
    // a call that returned true.
    const auto reportShown = [&] {
      const std::string screen = t.Screen();
      std::smatch found;
      if (!std::regex_search(screen, found, report)) return false;
      reportAt = static_cast<std::size_t>(found.position());
      return true;
    };
    std::optional<ExitStatus> end;
    // With no terminal to read a key from, the program must end by itself, so nothing is sent
    // here.
    if (c.stdinFromNull) {
      end = t.WaitExit(10);
      ASSERT_TRUE(end) << "no exit without a key press\n" << t.Dump();
      ASSERT_TRUE(reportShown()) << t.Dump();
      EXPECT_EQ(t.Screen().find(kPrompt), std::string::npos) << t.Dump();
    } else {
      // Report and prompt must be on the same screen. The report is tested first, so reportAt is
      // set by the time the wait succeeds.
      ASSERT_TRUE(t.WaitFor([&] { return reportShown() && t.Screen().find(kPrompt) != std::string::npos; }, 10))
          << t.Dump();
      const std::string screen = t.Screen();
      EXPECT_EQ(screen.find(kPrompt) % 80, 0u) << "the prompt starts a line";
      EXPECT_GT(screen.find(kPrompt), reportAt);
      end = PressUntilExit(t, 10);
      ASSERT_TRUE(end) << t.Dump();
    }
    // Offset 160, for example, is the first cell of the third row; 165 would be its sixth.
    EXPECT_EQ(reportAt % 80, 0u) << "the report starts a line\n" << t.Dump();
    EXPECT_EQ(end->code, 255);
    EXPECT_EQ(end->signal, 0);
    EXPECT_TRUE(t.CursorVisible());
    ExpectModesRestored(t);
  }
}

TEST(BreakReport, CtrlCInALineInputShowsBreakAfterTheTypedTextAndEndsWithCode0) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F1");
  // The label alone could show before the field takes input, so the visible cursor is awaited too.
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(6, 1, 10) == "Your Name:" && t.CursorVisible(); }, 10)) << t.Dump();
  t.Send("abc");
  // The label fills columns 1 to 10 and a space follows, so "abc" stands in 12 to 14 and the break
  // text must begin at 15.
  ASSERT_TRUE(t.WaitForText(6, 12, "abc", 5)) << t.Dump();

  // Typed as the byte that Ctrl+C sends, not raised as a signal from outside.
  t.Send("\x03");
  ASSERT_TRUE(t.WaitForText(6, 15, "*Break*", 5)) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(kPrompt) != std::string::npos; }, 5)) << t.Dump();
  EXPECT_EQ(t.Screen().find(kPrompt) % 80, 0u) << t.Dump();
  const auto end = PressUntilExit(t, 10);
  ASSERT_TRUE(end) << t.Dump();
  // Together with signal 0 this means an ordinary exit, not a death by SIGINT.
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(end->signal, 0);
  EXPECT_FALSE(t.ReadFile("MeriVand.Txt")) << "nothing may be saved";
  EXPECT_TRUE(t.CursorVisible());
  ExpectModesRestored(t);
}

// Keys that keep arriving while F9 ends the program: the keyboard thread
// delivers them as the program takes its event table down. The end is clean
// every time: exit code 0 and not a word on standard error (where a build
// with the thread sanitizer reports a race).
TEST(Quit, KeysArrivingWhileF9EndsTheProgramLeaveNothingBehind) {
  // Keys after which F9 ends the program at once, wherever it is.
  const char* keys[] = {"F5", "Enter", "Up", "Down", "Left", "Home", "Backspace", "Tab", "Insert", "F12"};
  constexpr int kRuns = 20;
  std::mt19937 random(30);
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    LaunchOptions options;
    options.through = {"/bin/sh", "-c", "exec 2>stderr.txt; exec \"$@\"", "sh"};
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    std::string burst;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(keys));
    for (int i = 0; i < 12; ++i) {
      const std::size_t k = pick(random);
      burst += k == std::size(keys) ? std::string("a") : std::string(testing::XtermKey(keys[k]));
    }
    burst += testing::XtermKey("F9");
    for (int i = 0; i < 1000; ++i) burst += testing::XtermKey("Enter");
    t.Send(burst);
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0);
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(t.ReadFile("stderr.txt").value_or("?"), "");
  }
}

}  // namespace
}  // namespace merivand::terminal
