// The terminal as users meet it: a window too small to show the screen,
// pastes, slow links, terminals the program cannot draw on, and a locale that
// names no character set. (A terminal that stops reading while a signal
// comes is among the places of the outside-signal table, ways_out_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "pty_terminal.h"

namespace merivand::terminal {
namespace {

const std::string kKeyBar = "F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit";
constexpr std::string_view kNotice = "Please enlarge the window to 80 x 25";

// Waits for the beeps to come to `bells` or more.
bool BeepsReach(PtyTerminal& t, int bells) {
  return t.WaitFor([&] { return t.Bells() >= bells; }, 5);
}

// With the notice shown no key acts: each beeps, and the screen comes back
// as it was when the window is large enough again.
TEST(SmallWindow, NoKeyActsButF9AndCtrlC) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Resize(20, 80);
  ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(kNotice) != std::string::npos; }, 5)) << t.Dump();
  for (const std::string_view key : {"F1", "F3", "F11", "Enter"}) {
    const int bells = t.Bells();
    t.Key(key);
    EXPECT_TRUE(BeepsReach(t, bells + 1)) << key;
  }
  const int bells = t.Bells();
  t.Send("y");
  EXPECT_TRUE(BeepsReach(t, bells + 1)) << "y";
  t.Resize(25, 80);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), kKeyBar) << t.Dump();
  EXPECT_FALSE(t.ReadFile("MeriVand.Txt")) << "nothing saved";
  EXPECT_FALSE(t.CursorVisible()) << "still the main screen";

  // In a line input: typing and Enter are refused, Ctrl+C still breaks off.
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("ab");
  ASSERT_TRUE(t.WaitForText(6, 12, "ab", 5)) << t.Dump();
  t.Resize(20, 80);
  ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(kNotice) != std::string::npos; }, 5)) << t.Dump();
  const int before = t.Bells();
  t.Send("x\r");
  EXPECT_TRUE(BeepsReach(t, before + 2));
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(6, 1, 15) == "Your Name: ab  " && t.CursorVisible(); }, 5)) << t.Dump();
  EXPECT_EQ(t.CursorPosition(), std::make_pair(6, 14)) << "still in the first field";
  t.Resize(20, 80);
  ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(kNotice) != std::string::npos; }, 5)) << t.Dump();
  // Ctrl+C breaks off as it would; its report is read once the window is large again.
  t.Send("\x03");
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitForText(6, 14, "*Break*", 5)) << t.Dump();
  // The report waits a moment before it takes a key.
  std::optional<ExitStatus> end;
  for (int i = 0; i < 20 && !end; ++i) {
    t.Send(" ");
    end = t.WaitExit(0.5);
  }
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(t.ReadFile("MeriVand.Txt")) << "nothing saved";
}

// F9 ends the program at once from every screen while the window is too
// small, also where it would wait for an Enter the window refuses: exit code
// 0, and the terminal as after F9, the notice gone with the rest.
TEST(SmallWindow, F9EndsTheProgramAtOnceFromAnyScreen) {
  struct Place {
    const char* name;
    std::function<bool(PtyTerminal&)> reach;
  };
  const Place places[] = {
      {"the main screen", [](PtyTerminal&) { return true; }},
      {"a line input",
       [](PtyTerminal& t) {
         if (!OpenEntryScreen(t)) return false;
         t.Send("ab");
         return t.WaitForText(6, 12, "ab", 5);
       }},
      {"the save question",
       [](PtyTerminal& t) {
         if (!OpenEntryScreen(t)) return false;
         t.Send(std::string(12, '\r'));
         return t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5);
       }},
      {"the about screen",
       [](PtyTerminal& t) {
         t.Key("F11");
         return t.WaitForText(7, 31, "MeriVand", 10);
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    PtyTerminal t;
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    ASSERT_TRUE(place.reach(t)) << t.Dump();
    t.Resize(25, 60);
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(kNotice) != std::string::npos; }, 5)) << t.Dump();
    t.Key("F9");
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0);
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(t.Screen(), std::string(25 * 60, ' ')) << t.Dump();
    EXPECT_EQ(t.PcColour(13, 30), (PcColours{-1, -1})) << "cleared in the terminal's own colours";
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.CursorPosition(), std::make_pair(1, 1));
    EXPECT_EQ(ModesDiff(t.InitialTermios(), t.Termios()), "");
    EXPECT_FALSE(t.ReadFile("MeriVand.Txt")) << "nothing saved";
  }
}

// ---------------------------------------------------------------------------

// A pasted list fills the fields in turn; the function keys' bytes and line
// ends in it are text and line ends, never keys.
TEST(Paste, FillsTheFieldsAsTextAndTakesNoKey) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_NE(t.Output().find("\x1b[?2004h"), std::string::npos) << "pastes are marked while the program runs";
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  // F9 and F3 inside the paste would quit or print.
  t.Send("\x1b[200~Zoe\x1b[20~\r\nMain St 1\x1bOR\r\x1b[201~");
  EXPECT_TRUE(t.WaitForText(6, 12, "Zoe ", 5)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return t.Screen().find("Main St 1") != std::string::npos; }, 5)) << t.Dump();
  ASSERT_TRUE(t.Running());
  EXPECT_FALSE(t.ReadFile("printer.out")) << "nothing printed";
  // After the paste, keys are keys again: F9, taken after the line's Enter.
  t.Key("F9");
  t.Send("\r");
  ASSERT_TRUE(t.WaitFor([&] { return !t.Running(); }, 10)) << t.Dump();
  const auto end = t.WaitExit(5);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->code, 0);
  const std::string& out = t.Output();
  EXPECT_EQ(out.rfind("\x1b[?2004l") > out.rfind("\x1b[?2004h"), true) << "unmarked again afterwards";
}

// ---------------------------------------------------------------------------

// F3's bytes 30 ms apart, as a slow link hands them on, are F3: the value
// typed stays, with no Esc to clear it and no "OR" typed.
TEST(SlowLink, AFunctionKeySplitUpIsStillThatKey) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("Zoe");
  ASSERT_TRUE(t.WaitForText(6, 12, "Zoe ", 5)) << t.Dump();
  for (const char* part : {"\x1b", "O", "R"}) {
    t.Send(part);
    t.WaitFor([] { return false; }, 0.03);
  }
  t.Send("!");
  EXPECT_TRUE(t.WaitForText(6, 12, "Zoe! ", 5)) << t.Dump();
  ASSERT_TRUE(t.Running());
}

// Esc and a letter in one read, as a fast typist's Esc and retyped letter
// come: Esc clears the line and the letter is typed; at the save question
// the letter is the answer.
TEST(FastTypist, EscThenALetterIsBothKeys) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("Zoe");
  ASSERT_TRUE(t.WaitForText(6, 12, "Zoe ", 5)) << t.Dump();
  // P too, though Esc P would start a terminal's answer.
  t.Send("\x1bPat");
  EXPECT_TRUE(t.WaitForText(6, 12, "Pat ", 5)) << t.Dump();
  t.Send(std::string(12, '\r'));
  ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
  t.Send("\x1by");
  EXPECT_TRUE(t.WaitForText(22, 8, "Data Saved In File [ MeriVand.Txt ]", 5)) << t.Dump();
  const auto saved = t.ReadFile("MeriVand.Txt");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("Your Name: Pat\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------

// One line on standard error naming TERM, exit code 1, and not one escape
// sequence written to the terminal: no cursor addressing at all, or a VT52's,
// which takes none of the sequences the program draws with.
TEST(RefusedTerminal, WithoutAnsiCursorAddressingTheProgramDoesNotStart) {
  for (const std::string term : {"", "dumb", "lpr", "vt52"}) {
    SCOPED_TRACE("TERM=" + term);
    LaunchOptions options;
    options.env["TERM"] = term;  // empty: unset
    PtyTerminal t(options);
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 1);
    const std::string& out = t.Output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << Escaped(out);
    EXPECT_NE(out.find(term.empty() ? "TERM" : "TERM=" + term + " "), std::string::npos) << Escaped(out);
    EXPECT_TRUE(out.starts_with("merivand: ")) << Escaped(out);
    EXPECT_TRUE(out.ends_with("\r\n") && out.find('\n') == out.size() - 1) << "one line: " << Escaped(out);
    EXPECT_EQ(ModesDiff(t.InitialTermios(), t.Termios()), "");
  }
}

}  // namespace
}  // namespace merivand::terminal
