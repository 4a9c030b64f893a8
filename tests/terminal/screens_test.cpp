// The screens as a real terminal shows them: layout, colours, cursor, and the
// files behind the form and the printer.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/form_layout.h"

namespace merivand::terminal {
namespace {

constexpr PcColours kGreen{2, 0};
constexpr PcColours kGrey{7, 0};
constexpr PcColours kLightGreen{10, 0};
constexpr PcColours kWhite{15, 0};
const std::string kTitle = "Merivad Information";
const std::string kFormFile = "MeriVand.Txt";

// The long date line for today, as the main screen shows it.
std::string TodayText() {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[8];
  std::snprintf(day, sizeof day, "%02d", local.tm_mday);
  return std::string(kMonths[local.tm_mon]) + " " + day + ", " + std::to_string(local.tm_year + 1900);
}

// How far "hh:mm:ss" lies from the local time now, in seconds, across midnight.
int SecondsFromNow(const std::string& hhmmss) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int shown =
      std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(3, 2)) * 60 + std::stoi(hhmmss.substr(6, 2));
  const int d = std::abs(shown - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  return std::min(d, 86400 - d);
}

// Text in one colour from a cell on; '#' stands for any digit. Spaces are
// checked for their background only: a blank's foreground does not show.
struct Span {
  int row;
  int col;
  std::string text;
  PcColours colour;
};

// Every cell against the spans; cells outside them must be black spaces.
std::string ScreenMismatches(const PtyTerminal& t, const std::vector<Span>& spans) {
  std::array<std::array<const Span*, 81>, 26> owner{};
  for (const Span& s : spans) {
    for (int i = 0; i < static_cast<int>(s.text.size()); ++i) owner[s.row][s.col + i] = &s;
  }
  std::string out;
  int shown = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Span* s = owner[r][c];
      const char want = s != nullptr ? s->text[c - s->col] : ' ';
      const PcColours wantColour = s != nullptr ? s->colour : PcColours{0, 0};
      const std::string got = t.Text(r, c, 1);
      const PcColours colour = t.PcColour(r, c);
      const bool textOk = want == '#' ? got.size() == 1 && got[0] >= '0' && got[0] <= '9' : got == std::string(1, want);
      const bool colourOk = colour.bg == wantColour.bg && (want == ' ' || colour.fg == wantColour.fg);
      if ((textOk && colourOk) || ++shown > 12) continue;
      out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": want '" + want + "' " +
             std::to_string(wantColour.fg) + "/" + std::to_string(wantColour.bg) + ", got '" + got + "' " +
             std::to_string(colour.fg) + "/" + std::to_string(colour.bg) + "\n";
    }
  }
  return out;
}

TEST(MainScreen, ShowsTitleDateTextAndKeyBarInTheirColoursWithARunningClock) {
  const std::string dayBefore = TodayText();
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  const std::string dayAfter = TodayText();
  const std::string today = t.Text(3, 3, static_cast<int>(dayAfter.size())) == dayAfter ? dayAfter : dayBefore;

  const std::vector<Span> spans = {
      {2, 25, kTitle, kGrey},
      {3, 3, today, kGrey},
      {3, 60, "##:##:##", kWhite},
      {6, 1, "   This Program Helps Drivers Provide Needed Information Who Have", kGreen},
      {7, 1, "Been Involved In An Accident.  Often We Don't Think Clearly After", kGreen},
      {8, 1, " An Accident -So Placing This Form In Your Vehicle Speeds Up", kGreen},
      {9, 1, " Time Involved In An Accident And Provides Accurated Information", kGreen},
      {22, 3, "F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit", kWhite},
  };
  EXPECT_EQ(ScreenMismatches(t, spans), "") << t.Dump();
  EXPECT_FALSE(t.CursorVisible());

  const std::string time = t.Text(3, 60, 8);
  EXPECT_LE(SecondsFromNow(time), 2) << time << " is not the local time";
  EXPECT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 5)) << "the clock stands at " << time;
}

TEST(MainScreen, IsDrawnAgainAfterTheWindowShrinksAndGrowsBack) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Resize(20, 60);
  // Whatever the program shows at this size, it repaints: let it answer before growing back.
  t.WaitFor([&] { return t.Screen().find("F1 > Created Car Info.") == std::string::npos; }, 5);
  t.Resize(25, 80);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), "F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit");
  EXPECT_EQ(t.Text(6, 1, 65), "   This Program Helps Drivers Provide Needed Information Who Have");
  EXPECT_FALSE(t.CursorVisible());
}

struct Field {
  std::string label;
  std::string typed;   // UTF-8, as the terminal sends it
  std::string shown;   // what the screen then shows
  std::string stored;  // the bytes in the form file
};

// "ü" is code page 437's 0x81; "€" has no place there and is refused with a beep.
const std::vector<Field> kFields = {
    {"Your Name:", "Pat M\u00fcller", "Pat M\u00fcller", "Pat M\x81ller"},
    {"Address1:", "12 Sample Street", "12 Sample Street", "12 Sample Street"},
    {"Address2:", "Apt \u20ac3", "Apt 3", "Apt 3"},
    {"City, ST  Zip:", "Sampletown, ZZ  00000", "Sampletown, ZZ  00000", "Sampletown, ZZ  00000"},
    {"Phone:", "555-0100", "555-0100", "555-0100"},
    {"Insurance Company:", "Example Mutual", "Example Mutual", "Example Mutual"},
    {"Phone #:", "555-0101", "555-0101", "555-0101"},
    {"Fax:", "", "", ""},
    {"Insur. Policy #:", "POL-0001", "POL-0001", "POL-0001"},
    {"Vehicle Make:", "Generic", "Generic", "Generic"},
    {"License Plate:", "XYZ 000", "XYZ 000", "XYZ 000"},
    {"Driver's License #:", "D-0000000", "D-0000000", "D-0000000"},
};

// The bytes stored for each field.
std::vector<std::string> StoredValues() {
  std::vector<std::string> values;
  values.reserve(kFields.size());
  for (const Field& f : kFields) values.push_back(f.stored);
  return values;
}

// F1, the twelve values, save; F3 prints the saved form; F5 ejects the page; F9 ends.
TEST(Form, IsSavedPrintedInAFrameAndEjected) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();

  t.Key("F1");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(17, 1, 19) == "Driver's License #:" && t.CursorVisible(); }, 10))
      << t.Dump();
  EXPECT_EQ(t.Text(2, 25, 19), kTitle);
  EXPECT_EQ(t.PcColour(2, 25), kWhite);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(t.Text(6 + i, 1, static_cast<int>(kFields[i].label.size())), kFields[i].label) << "row " << 6 + i;
    EXPECT_EQ(t.PcColour(6 + i, 1), kGreen) << "row " << 6 + i;
  }
  // Overwrite mode shows an underline, Ins switches to insert mode and back.
  EXPECT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  t.Key("Insert");
  EXPECT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK; }, 5));
  t.Key("Insert");
  EXPECT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }, 5));

  for (int i = 0; i < 12; ++i) {
    const Field& f = kFields[i];
    const int row = 6 + i;
    const int col = static_cast<int>(f.label.size()) + 2;
    const int bells = t.Bells();
    t.Send(f.typed);
    ASSERT_TRUE(t.WaitForText(row, col, f.shown + " ", 5)) << f.label << "\n" << t.Dump();
    if (!f.shown.empty()) {
      EXPECT_EQ(t.PcColour(row, col), kWhite) << f.label;
    }
    if (f.shown != f.typed) {
      EXPECT_TRUE(t.WaitFor([&] { return t.Bells() > bells; }, 5)) << "no beep in " << f.label;
    }
    t.Key("Enter");
  }

  ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
  EXPECT_EQ(t.PcColour(22, 26), kLightGreen);
  EXPECT_FALSE(t.ReadFile(kFormFile));
  t.Send("y");
  ASSERT_TRUE(t.WaitForText(22, 8, "Data Saved In File [ MeriVand.Txt ]", 10)) << t.Dump();
  EXPECT_EQ(t.PcColour(22, 8), kWhite);
  EXPECT_EQ(t.PcColour(22, 29), kLightGreen);
  EXPECT_EQ(t.PcColour(22, 42), kWhite);
  EXPECT_EQ(Escaped(t.ReadFile(kFormFile).value_or("(no file)")), Escaped(testing::FormFile(StoredValues())));

  // The saved message stands for five seconds, then a fresh main screen.
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.PcColour(2, 25), kWhite);
  EXPECT_FALSE(t.CursorVisible());

  t.Key("F3");
  const std::string framed = testing::Printout(testing::FormLines(StoredValues()));
  EXPECT_TRUE(t.WaitFor([&] { return t.ReadFile("printer.out") == framed; }, 10))
      << Escaped(t.ReadFile("printer.out").value_or("(no printer output)"));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();

  t.Key("F5");
  EXPECT_TRUE(t.WaitFor([&] { return t.ReadFile("printer.out") == framed + "\f"; }, 10))
      << Escaped(t.ReadFile("printer.out").value_or("(no printer output)"));

  t.Key("F9");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(Escaped(t.ReadFile("printer.out").value_or("")), Escaped(framed + "\f"));
  // The cursor comes back in the shape it had before the program started.
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
}

// The PC's glyphs below space are typed as characters, and stored as their
// bytes; those of the form file's own control bytes (a line end, its end of
// data: 13, 10, 26) beep and are refused.
TEST(Form, GlyphsBelowSpaceAreTypedShownAndStoredAsTheirBytes) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  const int bells = t.Bells();
  t.Send("\u263a");
  ASSERT_TRUE(t.WaitForText(6, 12, "\u263a ", 5)) << t.Dump();
  int refused = 0;
  for (const char* glyph : {"\u266a", "\u25d9", "\u2192"}) {
    t.Send(glyph);
    ++refused;
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() == bells + refused; }, 5)) << glyph << ": no beep";
  }
  t.Send("\u2190");
  ASSERT_TRUE(t.WaitForText(6, 12, "\u263a\u2190 ", 5)) << t.Dump();
  for (int i = 0; i < 12; ++i) t.Key("Enter");
  ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
  t.Send("y");
  ASSERT_TRUE(t.WaitForText(22, 8, "Data Saved In File [ MeriVand.Txt ]", 10)) << t.Dump();
  EXPECT_EQ(Escaped(t.ReadFile(kFormFile).value_or("(no file)").substr(0, 30)),
            Escaped(testing::FormLines({"\x01\x1b", "", "", "", "", "", "", "", "", "", "", ""})[0] + "\r\n"));
}

TEST(Form, MissingFileIsReportedOnTheMenuRowWhenPrinting) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  const std::string date = t.Text(3, 3, 30);

  t.Key("F3");
  const std::string message = "Didn't Find File { MeriVand.Txt }";
  ASSERT_TRUE(t.WaitForText(22, 8, message, 10)) << t.Dump();
  EXPECT_EQ(t.Row(22), std::string(7, ' ') + message + std::string(80 - 7 - message.size(), ' '));
  EXPECT_EQ(t.PcColour(22, 8), kLightGreen);
  EXPECT_EQ(t.PcColour(22, 27), kWhite);
  EXPECT_EQ(t.PcColour(22, 40), kLightGreen);

  // A key ends the message early; the main screen comes back without a restart.
  t.Send(" ");
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.PcColour(2, 25), kLightGreen);
  EXPECT_EQ(t.Text(3, 3, 30), date);
  EXPECT_FALSE(t.ReadFile("printer.out")) << "nothing may be printed";
}

TEST(About, ShowsTheProgramNameAndGivesWayToF9) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();

  t.Key("F11");
  ASSERT_TRUE(t.WaitForText(7, 31, "MeriVand", 10)) << t.Dump();
  EXPECT_EQ(t.Text(7, 1, 30), std::string(30, ' '));
  EXPECT_EQ(t.Row(6), " " + std::string(70, '*') + std::string(9, ' '));
  EXPECT_EQ(t.Text(16, 1, 71), " " + std::string(70, '*'));
  EXPECT_EQ(t.PcColour(7, 31), kGreen);
  EXPECT_EQ(t.Text(2, 25, 19), kTitle);
  EXPECT_EQ(t.PcColour(2, 25), kWhite);
  EXPECT_EQ(t.Text(14, 1, 18), "After An Accident!");

  t.Key("F9");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(end->signal, 0);
}

}  // namespace
}  // namespace merivand::terminal
