// F7: the particulars as a contact card in a QR code, drawn with the
// printer's block characters, and read back by a real decoder.
#include "print/qr_card.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "form/saved_form.h"
#include "form/saved_form.h"
#include "platform/qrcode/qrencode_codes.h"
#include "support/form_layout.h"
#include "support/headless.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand::testing {
namespace {

constexpr std::uint8_t kLightGreen = Attribute(10, 0);

const std::string kTitle = "    Driver's Particulars As A Contact: Scan The Code With A Phone Camera";

// Records the levels asked for; makes no code above `fitsFrom`, a code of
// `size` modules below.
class ScriptedCodes final : public QrCodes {
 public:
  // The level is recorded before the outcome is looked at, so failed attempts show up in the list
  // as well.
  Outcome Make(std::string_view, QrLevel level, QrSymbol& symbol) override {
    asked.push_back(level);
    if (outcome != Outcome::Made) return outcome;
    // Both sizes count as made; the caller has to judge the width. 81 modules and 8 of quiet zone
    // are 89 columns, too wide for the line, while 21 and 8 are 29. The comparison relies on
    // QrLevel rising from L to H.
    symbol.size = level > fitsFrom ? 81 : 21;
    symbol.dark.assign(static_cast<std::size_t>(symbol.size * symbol.size), false);
    return Outcome::Made;
  }
  Outcome outcome = Outcome::Made;
  QrLevel fitsFrom = QrLevel::H;
  std::vector<QrLevel> asked;
};

// The highest level whose code, quiet zone included, fits 80 columns: the
// largest version is 13 (69 modules and 8 of quiet zone), which holds 177,
// 241, 331 and 425 bytes at H, Q, M and L.
TEST(QrCard, TheHighestLevelThatFitsTheLine) {
  struct Case {
    std::size_t bytes;
    std::optional<QrLevel> level;  // none: too much for one code
    int size;
  };
  // The sizes come in pairs around each limit: 177 bytes still fit at H, 178 drop to Q, and so on
  // down to 426, which no level holds within 80 columns. A size is 17 + 4 * version, so 69 is
  // version 13 and 65 version 12.
  const Case cases[] = {
      {10, QrLevel::H, 25},   {177, QrLevel::H, 69},   {178, QrLevel::Q, 65}, {241, QrLevel::Q, 69},
      {242, QrLevel::M, 61},  {331, QrLevel::M, 69},   {332, QrLevel::L, 65}, {425, QrLevel::L, 69},
      {426, std::nullopt, 0}, {3000, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    QrSymbol symbol;
    // Starts at the lowest level, so the H, Q and M cases fail if FitCode does not store the level
    // it chose.
    QrLevel level = QrLevel::L;
    const QrCodes::Outcome outcome = FitCode(QrencodeCodes::Shared(), std::string(c.bytes, 'a'), symbol, level);
    if (!c.level) {
      EXPECT_EQ(outcome, QrCodes::Outcome::TooMuch) << c.bytes;
      continue;
    }
    ASSERT_EQ(outcome, QrCodes::Outcome::Made) << c.bytes;
    EXPECT_EQ(level, *c.level) << c.bytes;
    EXPECT_EQ(symbol.size, c.size) << c.bytes;
  }
  // A code page letter takes two bytes in the code.
  QrSymbol symbol;
  QrLevel level = QrLevel::L;
  // 89 letters make 178 bytes of UTF-8, one more than H holds, hence Q. Counted as single bytes
  // they would still fit at H.
  ASSERT_EQ(FitCode(QrencodeCodes::Shared(), std::string(89, '\x82'), symbol, level), QrCodes::Outcome::Made);
  EXPECT_EQ(level, QrLevel::Q);

  ScriptedCodes codes;
  // H and Q give codes that are too wide and M the first that fits, so the search ends there and L
  // is not asked for.
  codes.fitsFrom = QrLevel::M;
  EXPECT_EQ(FitCode(codes, "x", symbol, level), QrCodes::Outcome::Made);
  EXPECT_EQ(level, QrLevel::M);
  EXPECT_EQ(codes.asked, (std::vector<QrLevel>{QrLevel::H, QrLevel::Q, QrLevel::M})) << "from the highest down";
  // A missing library must come back as such, not as text that is too long: the user sees a
  // different message for each.
  codes.outcome = QrCodes::Outcome::NoLibrary;
  EXPECT_EQ(FitCode(codes, "x", symbol, level), QrCodes::Outcome::NoLibrary);
}

TEST(QrCard, TwoModuleRowsALineOneModuleAColumn) {
  // #.#
  // ##.
  // .#.
  QrSymbol symbol{3, {true, false, true, true, true, false, false, true, false}};
  const std::string quiet(11, ' ');
  const std::string four(4, ' ');
  const std::vector<std::string> expected{
      quiet, quiet, four + "\xdb\xdc\xdf" + four, four + " \xdf " + four, quiet, quiet,
  };
  EXPECT_EQ(CardLines(symbol), expected);
}

// What a phone would take from the card: the decoder's text.
std::string Decoded(const std::string& printerBytes) {
  // Turns the printed characters back into a picture and gives it to the decoder through a file.
  // On failure the reason comes back as the text, so that the comparison in the test prints it.
  testing::TempDir dir("qr-image");
  dir.Write("card.pgm", testing::PgmOfPrinterText(printerBytes));
  std::string why;
  const auto text = testing::DecodeQr(dir / "card.pgm", &why);
  return text ? *text : "(nothing decoded: " + why + ")";
}

TEST(QrCard, F7PrintsTheCardAndRestarts) {
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(testing::ExampleValues()));
  p.Press(Fn(7));
  p.Run();
  ASSERT_TRUE(p.printer.bytes.ends_with("\r\n"));
  const std::vector<std::string> lines = testing::FileLines(p.printer.bytes);
  // Stops here if there is no line after the title, because lines[1] is read below.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], kTitle);
  // Starts after the title, which is neither as wide as the code nor made of block characters.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), lines[1].size()) << "line " << i;
    EXPECT_EQ(lines[i].find_first_not_of(" \xdb\xdc\xdf"), std::string::npos) << "line " << i;
  }
  const std::size_t width = lines[1].size();
  EXPECT_LE(width, 80u);
  // The width is odd, since a code's size is odd and the quiet zone adds 8, so the last line is
  // half used: 77 columns take 39 lines.
  EXPECT_EQ(lines.size() - 1, (width + 1) / 2) << "two module rows a line, a square code";
  EXPECT_EQ(lines[1], std::string(width, ' ')) << "the quiet zone";
  EXPECT_EQ(lines[3].substr(0, 4), "    ");
  EXPECT_EQ(p.printer.bytes.find('\f'), std::string::npos) << "F5 ejects the page";
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.") << "restarted";
  EXPECT_EQ(p.Row(22).find("F7"), std::string::npos) << "no label on the key bar";
}

// The card read back by zbarimg holds every value of the form.
TEST(QrCard, ARealDecoderReadsEveryValue) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> values;
  };
  // "Stra\xe1" is cut off before its e, a hex digit that would otherwise join the escape. The last
  // case has no values yet; the loop below finds them.
  const Case cases[] = {
      {"the worked example", testing::ExampleValues()},
      {"code page letters and escapes",
       {"Jos\x82 Mu\xa4oz",
        "Stra\xe1"
        "e 1; Hof",
        "c/o A, B", "Z\x81rich, ZH  8000", "+41 44 000 00 00", "Assur\x82 \\ Co", "+41 44 111 11 11",
        "+41 44 222 22 22", "P-1", "Citro\x89n", "ZH 123", "CH-99"}},
      {"values as long as the code holds", {}},
  };
  // A copy of the case, because the values of the last one are filled in here.
  for (Case c : cases) {
    // The densest code: the longest values for which a card is printed.
    for (std::size_t length = 30; c.values.empty() && length > 0; --length) {
      HeadlessProgram p;
      p.WriteFile(testing::FormFile(std::vector<std::string>(12, std::string(length, 'v'))));
      p.Press(Fn(7));
      p.Run();
      if (!p.printer.bytes.empty()) c.values.assign(12, std::string(length, 'v'));
    }
    ASSERT_FALSE(c.values.empty()) << "no card for the shortest values";
    HeadlessProgram p;
    p.WriteFile(testing::FormFile(c.values));
    p.Press(Fn(7));
    p.Run();
    const std::string text = Decoded(p.printer.bytes);
    EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u) << c.name << ": " << text;
    for (const std::string& value : c.values) {
      // The value as the card holds it, in UTF-8 and escaped: "c/o A, B" is looked for with a
      // backslash before the comma. The full name is found in FN, as N holds it in two parts.
      const std::string escaped = testing::VCardEscaped(CodeTextOf(value));
      EXPECT_NE(text.find(escaped), std::string::npos) << c.name << ": " << escaped << " in\n" << text;
    }
  }
}

TEST(QrCard, TooMuchForOneCodeShowsWhyAndPrintsNothing) {
  std::vector<std::string> beyondTheHead = testing::ExampleValues();
  // The blanks fill the part of the line that is kept, so the name lies beyond it. Such a line of
  // the form must refuse the card; a long line without one of the form's labels is merely left
  // out.
  beyondTheHead[0] = std::string(kLineKept, ' ') + "Pat Example";
  // Twelve values of 40 letters are 480 bytes before labels are added, already more than the 425
  // that fit at L.
  const std::string forms[] = {
      testing::FormFile(std::vector<std::string>(12, std::string(40, 'x'))),
      // Only the head of a line is read: never a card of a value's head.
      testing::FormFile(beyondTheHead),
  };
  for (const std::string& form : forms) {
    HeadlessProgram p;
    p.WriteFile(form);
    p.Press(Fn(7)).Wait(4.9);
    p.Run();
    EXPECT_TRUE(p.printer.bytes.empty());
    // 7 + 27 + 46 = 80 columns: the message takes the whole row and leaves nothing of the key bar.
    EXPECT_EQ(p.Row(22), std::string(7, ' ') + "Too much to fit in one code" + std::string(46, ' '));
    EXPECT_EQ(p.AttrAt(22, 8), kLightGreen);

    HeadlessProgram later;
    later.WriteFile(form);
    later.Press(Fn(7)).Wait(5.1);
    later.Run();
    EXPECT_EQ(later.Text(22, 3, 22), "F1 > Created Car Info.") << "back after five seconds";
    EXPECT_TRUE(later.printer.bytes.empty());
  }
}

TEST(QrCard, WhatCannotBeReadShowsTheMissingFileMessage) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool library;
    const char* cause;  // on row 23 beside the message
  };
  const Case cases[] = {
      {"no form file", std::nullopt, true, ""},
      {"an empty form file", "", true, ""},
      {"no QR code library", testing::FormFile(testing::ExampleValues()), false, "libqrencode is not installed"},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    // Without a value no file is written at all, which is a different case from a file with no
    // bytes in it.
    if (c.file) p.WriteFile(*c.file);
    // A null qrCodes stands for a system without the library. The form file is good here, so row
    // 23 has to name the real cause.
    if (!c.library) p.qrCodes = nullptr;
    p.Press(Fn(7)).Wait(4.9);
    p.Run();
    EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }") << c.name;
    EXPECT_NE(p.Row(23).find(c.cause), std::string::npos) << c.name << ": " << p.Row(23);
    EXPECT_TRUE(p.printer.bytes.empty()) << c.name;
  }
}

TEST(QrCard, F7DuringAFieldPrintsAfterEnterWithTheSavedForm) {
  HeadlessProgram p;
  p.WriteFile(testing::FormFile(testing::ExampleValues()));
  // F7 is pressed with the field half typed. It must neither print at once nor leave a character
  // in the input.
  p.Press(Fn(1)).Type("New").Press(Fn(7));
  p.Run();
  EXPECT_TRUE(p.printer.bytes.empty()) << "held during the line input";
  EXPECT_EQ(p.Text(6, 12, 3), "New") << "nothing typed into the field";

  HeadlessProgram q;
  q.WriteFile(testing::FormFile(testing::ExampleValues()));
  // Enter ends the line input and lets the held F7 through. The card still says Pat Example: it is
  // read from the saved file, not from the "New" just typed.
  q.Press(Fn(1)).Type("New").Press(Fn(7)).Press(kEnter);
  q.Run();
  EXPECT_EQ(testing::FileLines(q.printer.bytes).at(0), kTitle);
  EXPECT_NE(Decoded(q.printer.bytes).find("FN:Pat Example"), std::string::npos);
  EXPECT_EQ(q.Text(22, 3, 22), "F1 > Created Car Info.") << "the form is not taken up again";
}

// F7 is an event like the others: it interrupts a running handler, and its
// own press is held while its handler runs, then dropped by the restart.
TEST(QrCard, F7UnderTheEventRules) {
  const std::string example = testing::FormFile(testing::ExampleValues());
  // This form keeps F7 in its five-second message, which gives the scripts time to press a key
  // while the handler runs.
  const std::string tooMuch = testing::FormFile(std::vector<std::string>(12, std::string(40, 'x')));
  struct Case {
    const char* name;
    std::optional<std::string> file;
    // Queues the keys on a program whose form file is already written; Run follows after it
    // returns.
    std::function<void(HeadlessProgram&)> script;
    bool card;              // the card is printed
    const char* row22;      // a text that row 22 holds at the end ("": anything)
    const char* row6 = "";  // the start of row 6, when it matters
  };
  // The waits decide what is seen. Ten seconds after the card would be time enough for the about
  // screen to return. The case of F7 during its own message has no wait after the second press: a
  // press that was kept would bring the message back in place of the key bar.
  const Case cases[] = {
      {"during the about screen: the card, and the about screen never comes back", example,
       [](HeadlessProgram& p) { p.Press(Fn(11)).PressAfter(1, Fn(7)).Wait(10); }, true, "F1 > Created Car Info."},
      {"at the save question: the card of the saved form, the typed one lost", example,
       [](HeadlessProgram& p) { p.Press(Fn(1)).FillForm(std::vector<std::string>(12, "typed")).Press(Fn(7)); }, true,
       "F1 > Created Car Info."},
      {"during its own message: held, the message ends and the restart drops the press", tooMuch,
       [](HeadlessProgram& p) { p.Press(Fn(7)).PressAfter(1, Fn(7)); }, false, "F1 > Created Car Info."},
      {"F1 during its message starts the form", tooMuch,
       [](HeadlessProgram& p) { p.Press(Fn(7)).PressAfter(1, Fn(1)); }, false, "", "Your Name:"},
      {"during the missing-file message: the message ends, and F7 tries again", std::nullopt,
       [](HeadlessProgram& p) { p.Press(Fn(3)).PressAfter(1, Fn(7)).Wait(1); }, false, "Didn't Find File {"},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    if (c.file) p.WriteFile(*c.file);
    c.script(p);
    p.Run();
    // Checked both ways: a card where one is due, and no title on the paper where F7 was refused
    // or dropped.
    EXPECT_EQ(p.printer.bytes.starts_with(kTitle), c.card) << c.name;
    EXPECT_NE(p.Row(22).find(c.row22), std::string::npos) << c.name << "\n" << p.Row(22);
    EXPECT_EQ(p.Row(6).substr(0, std::string(c.row6).size()), c.row6) << c.name;
  }
}

}  // namespace
}  // namespace merivand::testing
