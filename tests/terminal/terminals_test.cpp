// The program under the terminals people use: what each shows, the keys each
// sends, line editing with their key forms, window sizes and a locale that
// is not UTF-8.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/form_layout.h"

namespace merivand::terminal {
namespace {

// A capability's string from the terminfo entry of `term`; nullopt when it has none.
std::optional<std::string> TerminfoString(const std::string& term, const char* cap);

const std::string kKeyBar = "F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit";
const std::string kIntroLine = "   This Program Helps Drivers Provide Needed Information Who Have";
const std::string kMissingFile = "Didn't Find File { MeriVand.Txt }";
const std::string kSaveQuestion = "<<  You Wish To Save This Data    Y / N   >>";
constexpr int kValueColumn = 12;  // after "Your Name: "

LaunchOptions WithTerm(const std::string& term) {
  LaunchOptions options;
  options.env["TERM"] = term;
  return options;
}

// Enters the remaining fields empty and answers the save question with `answer`.
bool AnswerTheRest(PtyTerminal& t, int fieldsLeft, std::string_view answer) {
  for (int i = 0; i < fieldsLeft; ++i) t.Send("\r");
  if (!t.WaitForText(22, 26, kSaveQuestion, 10)) return false;
  t.Send(answer);
  return true;
}

// The first line of the saved form, without its line end.
std::optional<std::string> SavedName(PtyTerminal& t) {
  std::optional<std::string> form;
  t.WaitFor(
      [&] {
        form = t.ReadFile("MeriVand.Txt");
        return form.has_value();
      },
      10);
  if (!form) return std::nullopt;
  return form->substr(0, form->find("\r\n"));
}

// The form file's first line for that name.
std::string NameLine(const std::string& value) {
  std::vector<std::string> values(12, "");
  values[0] = value;
  return testing::FormLines(values)[0];
}

// Every SGR parameter that sets a colour: 30-49 and 90-107 (38 and 48 included).
std::vector<std::string> ColourParameters(std::string_view bytes) {
  std::vector<std::string> colours;
  for (const std::string& params : SgrParameters(bytes)) {
    std::size_t from = 0;
    while (from <= params.size()) {
      const std::size_t end = std::min(params.find_first_of(";:", from), params.size());
      const std::string p = params.substr(from, end - from);
      const int n = p.empty() ? 0 : std::stoi(p);
      if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) colours.push_back(params);
      from = end + 1;
    }
  }
  return colours;
}

// ---------------------------------------------------------------------------
// Each terminal: the main screen, then the function keys as that terminal and
// others send them.

struct TermCase {
  const char* term;
  bool colour;
};

std::ostream& operator<<(std::ostream& out, const TermCase& c) { return out << c.term; }

enum class Leads { Entry, MissingFile, Eject, About, Quit };

struct KeyCase {
  std::string what;
  std::string bytes;
  Leads leads;
};

// Terminfo's own strings first, then the forms other terminals send.
std::vector<KeyCase> FunctionKeysOf(const std::string& term) {
  std::vector<KeyCase> keys;
  auto own = [&](const char* cap, Leads leads, bool required = true) {
    if (auto s = TerminfoString(term, cap)) {
      keys.push_back({std::string(cap) + " of " + term, *s, leads});
    } else if (required) {
      ADD_FAILURE() << "the terminfo entry " << term << " has no " << cap;
    }
  };
  own("kf5", Leads::Eject, term != "vt220");  // a VT220's F5 was its local Break key
  keys.push_back({"xterm's Ctrl+F5", "\x1b[15;5~", Leads::Eject});
  own("kf3", Leads::MissingFile);
  keys.push_back({"kitty's Shift+F3", "\x1b[13;2~", Leads::MissingFile});
  own("kf1", Leads::Entry);
  keys.push_back({"xterm's Shift+F1", "\x1b[1;2P", Leads::Entry});
  keys.push_back({"the Linux console's F1", "\x1b[[A", Leads::Entry});
  keys.push_back({"Terminology's Alt+F1", "\x1b[O3P", Leads::Entry});
  if (term == "linux") keys.push_back({"the Linux console's Shift+F1", "\x1b[25~", Leads::Entry});
  if (term.starts_with("rxvt")) {
    // rxvt sends Shift+F1 and Shift+F2 as F11 and F12, so its Shift+F3 is the Linux console's Shift+F1.
    keys.push_back({"rxvt's Shift+F3", "\x1b[25~", Leads::MissingFile});
    keys.push_back({"rxvt's Shift+F5", "\x1b[28~", Leads::Eject});
    keys.push_back({"rxvt's Ctrl+F1", "\x1b[11^", Leads::Entry});
  }
  own("kf11", Leads::About);
  own("kf9", Leads::Quit);
  return keys;
}

class EachTerminal : public ::testing::TestWithParam<TermCase> {};

TEST_P(EachTerminal, ShowsTheMainScreenAndTakesItsFunctionKeys) {
  const TermCase& c = GetParam();
  PtyTerminal t(WithTerm(c.term));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), kKeyBar) << t.Dump();
  EXPECT_EQ(t.Text(6, 1, 65), kIntroLine) << t.Dump();
  EXPECT_FALSE(t.CursorVisible());

  struct Probe {
    int row, col;
    PcColours colour;
  };
  const Probe probes[] = {
      {2, 25, {7, 0}}, {3, 60, {15, 0}}, {6, 4, {2, 0}}, {22, 3, {15, 0}}, {12, 40, {0, 0}}, {25, 80, {0, 0}},
  };
  for (const Probe& p : probes) {
    PcColours want = c.colour ? p.colour : PcColours{};
    PcColours got = t.PcColour(p.row, p.col);
    if (p.colour.fg == 0) got.fg = want.fg;  // a blank's foreground does not show
    EXPECT_EQ(got, want) << "row " << p.row << " col " << p.col;
  }
  if (!c.colour) {
    EXPECT_EQ(ColourParameters(t.Output()), std::vector<std::string>{}) << Escaped(t.Output());
  }

  int ejects = 0;
  for (const KeyCase& k : FunctionKeysOf(c.term)) {
    SCOPED_TRACE(k.what + ": " + Escaped(k.bytes));
    t.Send(k.bytes);
    switch (k.leads) {
      case Leads::Eject:
        ++ejects;
        EXPECT_TRUE(t.WaitFor([&] { return t.ReadFile("printer.out") == std::string(ejects, '\f'); }, 10))
            << Escaped(t.ReadFile("printer.out").value_or("(no printer output)"));
        break;
      case Leads::MissingFile:
        ASSERT_TRUE(t.WaitForText(22, 8, kMissingFile, 10)) << t.Dump();
        t.Send(" ");
        ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
        break;
      case Leads::Entry:
        ASSERT_TRUE(t.WaitFor([&] { return t.Text(6, 1, 10) == "Your Name:" && t.CursorVisible(); }, 10)) << t.Dump();
        ASSERT_TRUE(AnswerTheRest(t, 12, "n")) << t.Dump();
        ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
        break;
      case Leads::About:
        ASSERT_TRUE(t.WaitForText(7, 31, "MeriVand", 10)) << t.Dump();
        break;
      case Leads::Quit: {
        const auto end = t.WaitExit(10);
        ASSERT_TRUE(end) << t.Dump();
        EXPECT_EQ(end->code, 0);
        EXPECT_EQ(end->signal, 0);
        break;
      }
    }
  }
  EXPECT_FALSE(t.Running()) << "the last key, F9, ends the program";
  if (!c.colour) {
    EXPECT_EQ(ColourParameters(t.Output()), std::vector<std::string>{}) << Escaped(t.Output());
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EachTerminal,
                         ::testing::Values(TermCase{"xterm-256color", true}, TermCase{"xterm", true},
                                           TermCase{"screen-256color", true}, TermCase{"tmux-256color", true},
                                           TermCase{"rxvt-unicode-256color", true}, TermCase{"linux", true},
                                           TermCase{"vt220", false}),
                         [](const ::testing::TestParamInfo<TermCase>& info) {
                           std::string name = info.param.term;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Shift, Ctrl and Alt change nothing: F9 still quits, in each terminal's form.
TEST(ModifiedF9, QuitsInEveryForm) {
  const struct {
    const char* term;
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"xterm-256color", "Shift", "\x1b[20;2~"},
      {"xterm-256color", "Ctrl", "\x1b[20;5~"},
      {"tmux-256color", "Alt", "\x1b[20;3~"},
      {"screen-256color", "Ctrl+Alt+Shift", "\x1b[20;8~"},
      {"rxvt-unicode-256color", "Shift", "\x1b[33~"},
      {"rxvt-unicode-256color", "Ctrl", "\x1b[20^"},
      {"rxvt-unicode-256color", "Ctrl+Shift", "\x1b[33@"},
      {"linux", "Alt (Esc before it)", "\x1b\x1b[20~"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.what + "+F9: " + Escaped(c.bytes));
    PtyTerminal t(WithTerm(c.term));
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    t.Send(c.bytes);
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0);
  }
}

// Eight colours in terminfo: the bright half of the palette shows as bold
// with the base colour, and SGR 90-97 are never sent.
TEST(EightColours, BrightForegroundsShowAsBold) {
  PtyTerminal t(WithTerm("ansi"));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  const struct {
    int row, col;
    PcColours colour;
    bool bold;
  } kProbes[] = {
      {2, 25, {7, 0}, false},  // the title, light grey
      {3, 60, {7, 0}, true},   // the clock, white
      {6, 4, {2, 0}, false},   // the text, green
      {22, 3, {7, 0}, true},   // the key bar, white
  };
  for (const auto& p : kProbes) {
    EXPECT_EQ(t.PcColour(p.row, p.col), p.colour) << "row " << p.row << " col " << p.col;
    EXPECT_EQ(t.Bold(p.row, p.col), p.bold) << "row " << p.row << " col " << p.col;
  }
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  ASSERT_TRUE(AnswerTheRest(t, 12, "")) << t.Dump();
  // The save question, light green.
  EXPECT_EQ(t.PcColour(22, 26), (PcColours{2, 0}));
  EXPECT_TRUE(t.Bold(22, 26));
  static const std::regex kBright("(^|;)9[0-7](;|$)");
  for (const std::string& params : ColourParameters(t.Output())) {
    EXPECT_FALSE(std::regex_search(params, kBright)) << "SGR " << params;
  }
  t.Send("n");
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
}

// Keypad transmit mode while the program runs, so that every terminal sends
// the keys its terminfo entry lists; local again on the way out.
TEST(Keypad, TransmitsWhileTheProgramRunsAndIsLocalAfterwards) {
  PtyTerminal t(WithTerm("xterm-256color"));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(KeypadTransmits(t.Output()), true) << Escaped(t.Output());
  // Its cursor keys as the entry lists them in transmit mode.
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("abc\x1bOD\x1bODX");
  EXPECT_TRUE(t.WaitForText(6, kValueColumn, "aXc ", 5)) << t.Dump();
  t.Send("\x1b[20~\r");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
  EXPECT_EQ(KeypadTransmits(t.Output()), false) << Escaped(t.Output());
}

// The n of the last ESC [ ? n c (the Linux console's cursor shape), or -1.
int LastLinuxCursor(const std::string& bytes) {
  static const std::regex kShape("\x1b\\[\\?([0-9]+)c");
  int last = -1;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kShape); it != std::sregex_iterator(); ++it) {
    last = std::stoi((*it)[1].str());
  }
  return last;
}

// ---------------------------------------------------------------------------
// Line editing in the name field with each terminal's key forms.

struct Step {
  std::string bytes;
  std::string shown;  // the field afterwards, UTF-8
};

struct EditCase {
  const char* name;
  const char* term;
  std::vector<Step> steps;
  std::string stored;  // the value in the saved form
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) { return out << c.name << " under " << c.term; }

class LineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, KeysEditTheFieldAndTheSavedValue) {
  const EditCase& c = GetParam();
  PtyTerminal t(WithTerm(c.term));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  for (const Step& s : c.steps) {
    t.Send(s.bytes);
    // Cells, not bytes: one per UTF-8 character.
    std::size_t cells = 0;
    for (const unsigned char ch : s.shown) cells += (ch & 0xC0) != 0x80;
    const std::string want = s.shown + std::string(40 - cells, ' ');
    EXPECT_TRUE(t.WaitForText(6, kValueColumn, want, 5))
        << "after " << Escaped(s.bytes) << " want '" << s.shown << "'\n"
        << t.Dump();
  }
  t.Send("\r");
  ASSERT_TRUE(AnswerTheRest(t, 11, "y")) << t.Dump();
  EXPECT_EQ(Escaped(SavedName(t).value_or("(not saved)")), Escaped(NameLine(c.stored)));
}

const EditCase kEditCases[] = {
    {"HomeEndSs3", "xterm-256color", {{"abc\x1bOHX\x1bOFY", "XbcY"}}, "XbcY"},
    {"HomeEndCsi", "xterm-256color", {{"abc\x1b[HX\x1b[FY", "XbcY"}}, "XbcY"},
    {"HomeEndTmux", "tmux-256color", {{"abc\x1b[1~X\x1b[4~Y", "XbcY"}}, "XbcY"},
    {"HomeEndSs3UnderScreen", "screen-256color", {{"abc\x1bOHX\x1bOFY", "XbcY"}}, "XbcY"},
    {"HomeEndRxvt", "rxvt-unicode-256color", {{"abc\x1b[7~X\x1b[8~Y", "XbcY"}}, "XbcY"},
    {"CtrlLeftRightXterm",
     "xterm-256color",
     {{"one two three\x1b[1;5D\x1b[1;5DX\x1b[1;5CY", "one Xwo Yhree"}},
     "one Xwo Yhree"},
    {"CtrlLeftRightRxvt",
     "rxvt-unicode-256color",
     {{"one two three\x1bOd\x1bOdX\x1bOcY", "one Xwo Yhree"}},
     "one Xwo Yhree"},
    {"InsertTogglesInsertAndOverwrite",
     "xterm-256color",
     {{"abc", "abc"}, {"\x1b[H\x1b[2~X", "Xabc"}, {"\x1b[2~Y", "XYbc"}},
     "XYbc"},
    {"DeleteUnderTheCursor", "xterm-256color", {{"abcd\x1b[H\x1b[C\x1b[3~", "acd"}}, "acd"},
    // st's Home, Right, Del, Ins and End with its keypad in the normal mode.
    {"StNormalKeypad",
     "st-256color",
     {{"abcd\x1b[H\x1b[C\x1b[P", "acd"}, {"\x1b[4hXY", "aXYcd"}, {"\x1b[4~\x7f", "aXYc"}},
     "aXYc"},
    {"BackspaceAsDel", "xterm-256color", {{"abcd\x1b[D\x7f", "abd"}}, "abd"},
    {"BackspaceAsCtrlH", "xterm-256color", {{"abcd\x08\x08", "ab"}}, "ab"},
    {"BackspaceAsDelUnderVt220", "vt220", {{"abcd\x7f", "abc"}}, "abc"},
    {"TabToTheNextMultipleOf8", "xterm-256color", {{"ab\tX\tY", "ab      X       Y"}}, "ab      X       Y"},
    // Esc alone only counts once its short wait is over, so it goes alone.
    {"EscAloneClearsTheLine", "xterm-256color", {{"abc", "abc"}, {"\x1b", ""}, {"X", "X"}}, "X"},
    {"Utf8Character", "xterm-256color", {{"Caf\u00e9", "Caf\u00e9"}}, "Caf\x82"},
};

INSTANTIATE_TEST_SUITE_P(Keys, LineEditing, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Ins switches the cursor between underline and half block in the form the
// terminal understands, and the way out gives back the terminal's own shape.
TEST(CursorShape, FollowsInsertModeAndIsRestoredInEachTerminal) {
  enum class Style { Decscusr, LinuxConsole, None };
  const struct {
    const char* term;
    Style style;
  } kCases[] = {{"screen-256color", Style::Decscusr},
                {"tmux-256color", Style::Decscusr},
                {"rxvt-unicode-256color", Style::Decscusr},
                {"linux", Style::LinuxConsole},
                {"vt220", Style::None}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.term);
    PtyTerminal t(WithTerm(c.term));
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
    // The shape last asked for since `from`: VTERM_PROP_CURSORSHAPE_* for DECSCUSR, n of ESC [ ? n c.
    auto shapeAsked = [&](std::size_t from) {
      if (c.style == Style::Decscusr) return t.CursorShape();
      return LastLinuxCursor(t.Output().substr(from));
    };
    const int underline = c.style == Style::Decscusr ? VTERM_PROP_CURSORSHAPE_UNDERLINE : 2;
    const int halfBlock = c.style == Style::Decscusr ? VTERM_PROP_CURSORSHAPE_BLOCK : 4;
    const int restored = c.style == Style::Decscusr ? VTERM_PROP_CURSORSHAPE_BLOCK : 0;

    std::size_t mark = 0;
    const std::pair<const char*, int> kSteps[] = {{"", underline}, {"\x1b[2~X", halfBlock}, {"\x1b[2~Y", underline}};
    std::string typed;
    for (const auto& [keys, shape] : kSteps) {
      t.Send(keys);
      if (*keys != 0) typed += keys[std::string_view(keys).size() - 1];
      ASSERT_TRUE(t.WaitForText(6, kValueColumn, typed + " ", 5)) << t.Dump();
      if (c.style != Style::None) {
        EXPECT_TRUE(t.WaitFor([&, wanted = shape] { return shapeAsked(mark) == wanted; }, 5))
            << Escaped(t.Output().substr(mark));
      }
      mark = t.Output().size();
    }
    // F9 during a line input is taken after Enter.
    t.Send("\x1b[20~\r");
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0);
    if (c.style != Style::None) {
      EXPECT_EQ(shapeAsked(mark), restored) << Escaped(t.Output().substr(mark));
    }
    if (c.style != Style::LinuxConsole) {
      EXPECT_EQ(LastLinuxCursor(t.Output()), -1) << Escaped(t.Output());
    }
    if (c.style != Style::Decscusr) {
      EXPECT_FALSE(std::regex_search(t.Output(), std::regex("\x1b\\[[0-9]* q"))) << Escaped(t.Output());
    }
  }
}

// The terminal reports its cursor at start (DECRQSS): after a line input the
// way out gives back that shape, blinking or steady as it was.
TEST(CursorShape, TheWayOutGivesBackTheShapeTheTerminalReported) {
  const struct {
    const char* before;  // what the shell left
    int shape;
    bool blinks;
  } kCases[] = {
      {"\x1b[4 q", VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
      {"\x1b[2 q", VTERM_PROP_CURSORSHAPE_BLOCK, false},
      {"\x1b[5 q", VTERM_PROP_CURSORSHAPE_BAR_LEFT, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Escaped(c.before));
    LaunchOptions options;
    options.before = c.before;
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
    t.Send("a\x1b[2~b");
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK && t.CursorBlinks(); }, 5));
    t.Send("\x1b[20~\r");
    ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
    EXPECT_EQ(t.CursorShape(), c.shape);
    EXPECT_EQ(t.CursorBlinks(), c.blinks);
  }
}

// Where no shape was shown, none is sent on the way out, whether the
// terminal answers its questions or not; one that answers nothing does not
// hold the program up.
TEST(CursorShape, NoShapeIsSentWhereNoneWasShown) {
  static const std::regex kDecscusr("\x1b\\[[0-9]* q");
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the terminal answers" : "the terminal answers nothing");
    LaunchOptions options;
    options.answers = answers;
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    t.Key("F9");
    ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
    EXPECT_FALSE(std::regex_search(t.Output(), kDecscusr)) << Escaped(t.Output());
    EXPECT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  }
}

// rxvt draws its cursor in the text colour of its black-on-white scheme:
// white while the program runs on black, given back on the way out.
TEST(CursorColour, RxvtGetsAWhiteCursorForTheRun) {
  PtyTerminal t(WithTerm("rxvt-unicode-256color"));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  const std::size_t white = t.Output().find("\x1b]12;white\a");
  EXPECT_NE(white, std::string::npos) << Escaped(t.Output());
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
  // libvterm does not report a cursor colour: the reset.
  EXPECT_GT(t.Output().rfind("\x1b]112\a"), t.Output().rfind("\x1b]12;white\a")) << Escaped(t.Output());
}

// ---------------------------------------------------------------------------
// Window sizes.

// Cells outside the 80x25 screen must be blank and black.
std::string OutsideMismatches(const PtyTerminal& t, int rows, int cols) {
  std::string out;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (r <= 25 && c <= 80) continue;
      if (t.Text(r, c, 1) == " " && t.PcColour(r, c).bg == 0) continue;
      out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": '" + t.Text(r, c, 1) + "' on " +
             std::to_string(t.PcColour(r, c).bg) + "\n";
      if (out.size() > 400) return out;
    }
  }
  return out;
}

TEST(WindowSize, ALargerTerminalShowsTheScreenTopLeftOnBlack) {
  LaunchOptions options;
  options.rows = 40;
  options.cols = 120;
  PtyTerminal t(options);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), kKeyBar);
  EXPECT_EQ(t.Text(6, 1, 65), kIntroLine);
  EXPECT_EQ(t.PcColour(22, 3), (PcColours{15, 0}));
  EXPECT_EQ(OutsideMismatches(t, 40, 120), "") << t.Dump();
}

// A half-typed entry lives through a window too small for it and comes back whole.
TEST(WindowSize, ShrinkingAndGrowingBackKeepsTheHalfTypedEntry) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("Half typed");
  ASSERT_TRUE(t.WaitForText(6, kValueColumn, "Half typed", 5)) << t.Dump();

  // One row short: rows 1 to 24 stand where they were. The emulator keeps
  // them too, so wait for the program's repaint before judging.
  std::size_t mark = t.Output().size();
  t.Resize(24, 80);
  EXPECT_TRUE(t.WaitFor(
      [&] {
        return t.Output().find("\x1b[2J", mark) != std::string::npos && t.Text(2, 25, 19) == "Merivad Information" &&
               t.Text(6, 1, 21) == "Your Name: Half typed" && t.Text(17, 1, 19) == "Driver's License #:" &&
               t.CursorPosition() == std::make_pair(6, 22);
      },
      5))
      << t.Dump();
  EXPECT_TRUE(t.CursorVisible());

  // Too small for the screen: a short notice instead of a cut-off screen.
  mark = t.Output().size();
  t.Resize(20, 60);
  EXPECT_TRUE(t.WaitFor(
      [&] {
        const std::string s = t.Screen();
        return s.find("nlarge") != std::string::npos && s.find("Your Name:") == std::string::npos &&
               s.find("Merivad") == std::string::npos;
      },
      5))
      << t.Dump();

  t.Resize(25, 80);
  EXPECT_TRUE(t.WaitFor(
      [&] {
        return t.Text(6, 1, 22) == "Your Name: Half typed " && t.Text(17, 1, 19) == "Driver's License #:" &&
               t.CursorVisible() && t.CursorPosition() == std::make_pair(6, 22);
      },
      5))
      << t.Dump();
  EXPECT_EQ(t.Screen().find("nlarge"), std::string::npos) << t.Dump();

  t.Send("!\r");
  ASSERT_TRUE(AnswerTheRest(t, 11, "y")) << t.Dump();
  EXPECT_EQ(SavedName(t), NameLine("Half typed!"));
}

// A resize that comes while the last one is being drawn must be drawn too,
// also in a line input, where nothing else wakes the program.
TEST(WindowSize, ResizesInQuickSuccessionAreAllDrawn) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  // The moment between drawing and waiting is short: many rounds to be sure of meeting it.
  for (int i = 1; i <= 200; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    t.Resize(24, 80);
    t.Resize(20, 60);
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find("nlarge") != std::string::npos; }, 2))
        << "24x80 then 20x60: the notice is missing\n"
        << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(t.WaitFor([&] { return t.Text(17, 1, 19) == "Driver's License #:"; }, 2))
        << "back to 80x25: the entry screen is missing\n"
        << t.Dump();
  }
}

// ---------------------------------------------------------------------------
// A locale that is not UTF-8: the screen gets plain ASCII only. The C and
// POSIX locales say nothing of the terminal: valid UTF-8 is read as UTF-8,
// any other byte as an ISO-8859-1 character.

class Locale : public ::testing::TestWithParam<const char*> {};

TEST_P(Locale, PlainReadsUtf8ElseLatin1AndShowsOnlyAscii) {
  LaunchOptions options;
  options.env["LANG"] = GetParam();
  options.env["LC_ALL"] = GetParam();
  PtyTerminal t(options);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), kKeyBar);
  EXPECT_EQ(t.Text(6, 1, 65), kIntroLine);

  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("M\xFCller Zo\xC3\xAB");  // "Müller" in ISO-8859-1, "Zoë" in UTF-8
  EXPECT_TRUE(t.WaitForText(6, kValueColumn, "Muller Zoe ", 5)) << t.Dump();
  t.Send("\r");
  ASSERT_TRUE(AnswerTheRest(t, 11, "y")) << t.Dump();
  EXPECT_EQ(Escaped(SavedName(t).value_or("(not saved)")), Escaped(NameLine("M\x81ller Zo\x89")));

  const std::string& out = t.Output();
  const auto high = static_cast<std::size_t>(
      std::find_if(out.begin(), out.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }) -
      out.begin());
  EXPECT_EQ(high, out.size()) << "a byte >= 0x80 sent: " << Escaped(out.substr(high > 20 ? high - 20 : 0, 40));
}

INSTANTIATE_TEST_SUITE_P(Plain, Locale, ::testing::Values("C", "POSIX"));

}  // namespace
}  // namespace merivand::terminal

// Last: terminfo's header defines a macro for every capability name.
#include <term.h>

namespace merivand::terminal {
namespace {

std::optional<std::string> TerminfoString(const std::string& term, const char* cap) {
  int error = 0;
  if (setupterm(term.c_str(), 2, &error) != 0) return std::nullopt;
  const char* value = tigetstr(cap);
  std::optional<std::string> result;
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) result = value;
  del_curterm(cur_term);
  return result;
}

}  // namespace
}  // namespace merivand::terminal
