// F7: the particulars as a contact card in a QR code, drawn with the
// printer's block characters, and read back by a real decoder.
#include "print/qr_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "form/saved_form.h"
#include "platform/qrcode/qrencode_codes.h"
#include "platform/text/cp437.h"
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

// A form's values typed as UTF-8 here, as code page 437 in the file.
std::vector<std::string> Cp437Values(const std::vector<std::string>& utf8) {
  std::vector<std::string> values;
  for (const std::string& text : utf8) {
    std::string value;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
      for (std::size_t k = 1; k < length; ++k) code = (code << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
      value.push_back(static_cast<char>(Cp437Of(code).value()));
      i += length;
    }
    values.push_back(value);
  }
  return values;
}

// A printed card read back by every real reader there is here: zbarimg and
// ZXingReader give its text, ZXing's own reader parses it as a contact, and
// the error-correction level is read from its drawn modules.
TEST(QrCard, RealReadersTakeTheCardWhole) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> values;  // UTF-8
    bool realistic = true;            // must fit at level M or better
  };
  std::vector<Case> cases = {
      {"the worked example", testing::ExampleValues()},
      {"United States: a long name and a long insurer",
       {"Christopher Alexander Martin", "1234 North Lakeshore Drive", "Apt 12B", "Springfield, IL  62704",
        "(217) 555-0123", "State Farm Mutual Automobile Ins", "(800) 732-5246", "(309) 766-2311", "123 4567-C12-34",
        "Toyota Camry 2019", "ABC 1234", "D123-4567-8901"}},
      {"Germany: a hyphenated double name",
       {"Hans-Peter Müller-Lüdenscheidt", "Hauptstraße 123", "Hinterhaus", "80331 München", "+49 89 12345678",
        "Allianz Versicherungs-AG", "+49 89 3800 0", "+49 89 3800 3425", "KFZ-123456789", "Volkswagen Golf VIII",
        "M-AB 1234", "B072RRE2I55"}},
      {"France: accents on every line",
       {"Marie-Claire Dubois-Lefèvre", "12 rue de la République", "Bâtiment C, 3e étage", "75011 Paris",
        "+33 1 23 45 67 89", "AXA France IARD", "+33 9 70 80 80 80", "+33 1 55 92 30 00", "0123456789 AB",
        "Peugeot 308 SW", "AB-123-CD", "12AB34567"}},
      {"Spain: two family names",
       {"José María García-López", "Calle de Alcalá 45, 3º B", "", "28014 Madrid", "+34 612 345 678",
        "Mapfre Mutualidad de Seguros", "+34 918 365 365", "+34 915 811 400", "055-1234567-8", "SEAT León 1.5 TSI",
        "1234 BCD", "12345678Z"}},
      {"Switzerland: the longest insurer",
       {"Jean-François Rochat-Chevalley", "Chemin des Écureuils 7", "", "1004 Lausanne VD", "+41 21 123 45 67",
        "Vaudoise Générale Compagnie d'Assurances", "+41 21 618 80 80", "", "H-1234.5678.9", "Skoda Octavia Combi",
        "VD 123 456", "CH-99"}},
      {"the Netherlands: a name with particles",
       {"Johannes van der Berg-de Vries", "Prinsengracht 263-II", "", "1016 GV Amsterdam", "+31 6 12345678",
        "Centraal Beheer Achmea", "+31 55 579 8000", "", "CB-AUTO-4471230", "Volkswagen Polo", "GH-123-J",
        "5123456789"}},
      {"the United Kingdom: a flat and a postcode",
       {"Siobhan O'Connor-Whitfield", "Flat 4, 27 Kensington Gardens", "", "London W8 4PX", "+44 7700 900123",
        "Direct Line Insurance Group plc", "+44 345 246 8704", "", "DL-98765432-01", "Vauxhall Astra 1.4T", "AB12 CDE",
        "OCONN857214SO9AB"}},
      {"Sweden: the letters of the north",
       {"Åsa Lindqvist-Öberg", "Storgatan 12 A", "lgh 1102", "114 51 Stockholm", "+46 70 123 45 67",
        "Länsförsäkringar Sak Försäkrings AB", "+46 8 588 400 00", "", "LF-7788-2231", "Volvo V60 Cross Country",
        "ABC 12D", "19800101-1234"}},
      {"reserved characters and code page letters",
       {"José Muñoz", "Straße 1; Hof", "c/o A, B", "Zürich, ZH  8000", "+41 44 000 00 00", "Assuré \\ Co: Ltd",
        "+41 44 111 11 11", "+41 44 222 22 22", "P-1", "Citroën", "ZH 123", "CH-99"},
       false},
  };
  // The densest code: the longest values for which a card is printed.
  for (std::size_t length = 30; length > 0; --length) {
    HeadlessProgram p;
    p.WriteFile(testing::FormFile(std::vector<std::string>(12, std::string(length, 'v'))));
    p.Press(Fn(7));
    p.Run();
    if (p.printer.bytes.empty()) continue;
    cases.push_back(
        {"values as long as the code holds", std::vector<std::string>(12, std::string(length, 'v')), false});
    break;
  }
  ASSERT_EQ(cases.back().name, std::string("values as long as the code holds"));

  const bool zxing = testing::ZxingReaderInstalled();
  const bool zxingJava = testing::ZxingJavaInstalled();
  for (const Case& c : cases) {
    const std::vector<std::string> values = Cp437Values(c.values);
    HeadlessProgram p;
    p.WriteFile(testing::FormFile(values));
    p.Press(Fn(7));
    p.Run();
    ASSERT_FALSE(p.printer.bytes.empty()) << c.name << ": no card";
    const std::optional<char> level = testing::LevelOfPrintedCode(p.printer.bytes);
    ASSERT_TRUE(level) << c.name;
    if (c.realistic) {
      EXPECT_NE(std::string("MQH").find(*level), std::string::npos) << c.name << ": level " << *level;
    }

    testing::TempDir dir("qr-readers");
    const std::string pgm = testing::PgmOfPrinterText(p.printer.bytes);
    dir.Write("card.pgm", pgm);
    dir.Write("card.bmp", testing::BmpOfPgm(pgm));
    std::string why;
    const std::optional<std::string> text = testing::DecodeQr(dir / "card.pgm", &why);
    ASSERT_TRUE(text) << c.name << ": " << why;
    EXPECT_TRUE(text->starts_with("MECARD:N:")) << c.name << ": " << *text;
    // The name as the format divides it: the family name, the given names.
    const std::string& name = c.values[0];
    const std::size_t space = name.rfind(' ');
    const std::string family = testing::CardEscaped(space == std::string::npos ? name : name.substr(space + 1));
    const std::string given = space == std::string::npos ? "" : "," + testing::CardEscaped(name.substr(0, space));
    EXPECT_TRUE(text->starts_with("MECARD:N:" + family + given + ";")) << c.name << ": " << *text;
    for (std::size_t k = 1; k < c.values.size(); ++k) {
      const std::string held = testing::CardEscaped(c.values[k]);
      EXPECT_NE(text->find(held), std::string::npos) << c.name << ": " << held << " in\n" << *text;
    }

    if (zxing) {
      const std::optional<testing::ZxingRead> read = testing::DecodeQrWithZxing(dir / "card.pgm", &why);
      ASSERT_TRUE(read) << c.name << ": " << why;
      EXPECT_EQ(read->text, *text) << c.name;
      EXPECT_EQ(read->level, *level) << c.name << ": the level its format information gives";
    }

    // Where a contacts app shows them: the name given names first, the
    // address and the phone as their own fields, every other particular in
    // the note under its label.
    if (zxingJava) {
      const std::optional<testing::ZxingParse> contact = testing::ParseQrWithZxingJava(dir / "card.bmp", &why);
      ASSERT_TRUE(contact) << c.name << ": " << why;
      EXPECT_EQ(contact->type, "ADDRESSBOOK") << c.name << "\n" << contact->parsed;
      std::vector<std::string> lines;
      for (std::size_t at = 0; at <= contact->parsed.size();) {
        std::size_t end = contact->parsed.find('\n', at);
        if (end == std::string::npos) end = contact->parsed.size();
        lines.push_back(contact->parsed.substr(at, end - at));
        at = end + 1;
      }
      ASSERT_FALSE(lines.empty()) << c.name;
      EXPECT_EQ(lines[0], name) << c.name << "\n" << contact->parsed;
      std::string address;
      for (std::size_t k = 1; k <= 3; ++k) {
        if (c.values[k].empty()) continue;
        if (!address.empty()) address += ", ";
        address += c.values[k];
      }
      EXPECT_EQ(lines.at(1), address) << c.name << "\n" << contact->parsed;
      EXPECT_EQ(lines.at(2), c.values[4]) << c.name << "\n" << contact->parsed;
      const char* const labels[] = {
          "Insurer: ", "Ins. tel: ", "Ins. fax: ", "Policy: ", "Car: ", "Plate: ", "License: "};
      std::vector<std::string> note;
      for (std::size_t k = 5; k < 12; ++k) {
        if (!c.values[k].empty()) note.push_back(labels[k - 5] + c.values[k]);
      }
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), note) << c.name << "\n" << contact->parsed;
    }
  }
}

// A form that makes no card says why on row 22 for five seconds, prints
// nothing, and a fresh main screen follows.
TEST(QrCard, AFormThatMakesNoCardShowsWhyAndPrintsNothing) {
  std::vector<std::string> beyondTheHead = testing::ExampleValues();
  beyondTheHead[0] = std::string(kLineKept, ' ') + "Pat Example";
  struct Case {
    const char* name;
    std::string form;
    std::string message;
  };
  const Case cases[] = {
      {"too much for one code", testing::FormFile(std::vector<std::string>(12, std::string(40, 'x'))),
       "Too much to fit in one code"},
      // Only the head of a line is read: never a card of a value's head.
      {"a value beyond its line's head", testing::FormFile(beyondTheHead), "Too much to fit in one code"},
      {"every value empty", testing::FormFile(std::vector<std::string>(12, "")),
       "Nothing in the form to put in a code"},
      {"only spaces", testing::FormFile(std::vector<std::string>(12, "  ")), "Nothing in the form to put in a code"},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    p.WriteFile(c.form);
    p.Press(Fn(7)).Wait(4.9);
    p.Run();
    EXPECT_TRUE(p.printer.bytes.empty()) << c.name;
    EXPECT_EQ(p.Row(22), std::string(7, ' ') + c.message + std::string(73 - c.message.size(), ' ')) << c.name;
    EXPECT_EQ(p.AttrAt(22, 8), kLightGreen) << c.name;

    HeadlessProgram later;
    later.WriteFile(c.form);
    later.Press(Fn(7)).Wait(5.1);
    later.Run();
    EXPECT_EQ(later.Text(22, 3, 22), "F1 > Created Car Info.") << c.name << ": back after five seconds";
    EXPECT_TRUE(later.printer.bytes.empty()) << c.name;
  }
}

// The printer's lines by page, for a page of `length` lines: a form feed
// starts a new page, and so does a full one.
struct PagedLine {
  std::size_t page;
  std::size_t offset;  // of its first byte among the printer's
  std::string text;
};
std::vector<PagedLine> PagesOf(const std::string& bytes, std::size_t length) {
  std::vector<PagedLine> lines;
  std::size_t page = 0;
  std::size_t onPage = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\f') {
      ++page;
      onPage = 0;
      start = at + 1;
    } else if (bytes[at] == '\n') {
      std::string text = bytes.substr(start, at - start);
      if (text.ends_with('\r')) text.pop_back();
      lines.push_back({page, start, text});
      if (++onPage == length) {
        ++page;
        onPage = 0;
      }
      start = at + 1;
    }
  }
  return lines;
}

// The card is whole on one page whatever the page held before it, on the
// spooler's Letter (60 lines) and A4 (64) pages and a line printer's (66);
// its page's job is named apart from the form's.
TEST(QrCard, TheCardIsWholeOnOnePage) {
  // A code of 61 modules: 36 lines with its title, which the rest of a
  // line printer's page after the form's 29 holds, and of Letter's not.
  const std::vector<std::string> lean{"Johannes van der Berg-de Vries",
                                      "Prinsengracht 263-II",
                                      "",
                                      "1016 GV Amsterdam",
                                      "+31 6 12345678",
                                      "Centraal Beheer Achmea",
                                      "+31 55 579 8000",
                                      "",
                                      "CB-AUTO-4471230",
                                      "Volkswagen Polo",
                                      "GH-123-J",
                                      "5123456789"};
  // A small code, which the rest of every page after the form holds.
  std::vector<std::string> small(12, "");
  small[0] = "Pat";
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::vector<int> keys;  // function keys, in turn
    int feeds;              // form feeds among the printer's bytes
  };
  const Case cases[] = {
      {"alone", testing::ExampleValues(), {7}, 0},
      {"after the form", testing::ExampleValues(), {3, 7}, 1},
      {"two in a row", testing::ExampleValues(), {7, 7}, 1},
      {"after the form and an eject", testing::ExampleValues(), {3, 5, 7}, 1},
      {"after two forms", testing::ExampleValues(), {3, 3, 7}, 1},
      {"the form, the card, an eject, the form", testing::ExampleValues(), {3, 7, 5, 3}, 2},
      {"after the form, longer than Letter's page holds", lean, {3, 7}, 1},
      {"a small card after the form", small, {3, 7}, 0},
      {"two small cards", small, {7, 7}, 0},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    p.WriteFile(testing::FormFile(c.values));
    for (const int key : c.keys) p.Press(Fn(key));
    p.Run();
    const std::string& bytes = p.printer.bytes;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), c.feeds) << c.name;
    std::size_t cards = 0;
    for (const std::size_t length : {60U, 64U, 66U}) {
      const std::vector<PagedLine> lines = PagesOf(bytes, length);
      cards = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text != kTitle) continue;
        ++cards;
        ASSERT_LT(i + 1, lines.size()) << c.name;
        const std::size_t rows = (lines[i + 1].text.size() + 1) / 2;
        ASSERT_LT(i + rows, lines.size()) << c.name;
        EXPECT_EQ(lines[i + rows].page, lines[i].page)
            << c.name << ": the card crosses the end of a page of " << length;
        // The name in force when the card's page began.
        std::string named;
        for (const auto& [offset, title] : p.printer.pageNames) {
          if (offset <= lines[i].offset) named = title;
        }
        EXPECT_EQ(named, "MeriVand QR Card") << c.name;
      }
    }
    EXPECT_EQ(cards, static_cast<std::size_t>(std::count(c.keys.begin(), c.keys.end(), 7))) << c.name;
    for (const auto& [offset, title] : p.printer.pageNames) {
      if (bytes.compare(offset, 3, " \r\n") == 0) {
        EXPECT_EQ(title, "MeriVand.Txt") << c.name << ": the form's page";
      }
    }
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
  p.Press(Fn(1)).Type("New").Press(Fn(7));
  p.Run();
  EXPECT_TRUE(p.printer.bytes.empty()) << "held during the line input";
  EXPECT_EQ(p.Text(6, 12, 3), "New") << "nothing typed into the field";

  HeadlessProgram q;
  q.WriteFile(testing::FormFile(testing::ExampleValues()));
  q.Press(Fn(1)).Type("New").Press(Fn(7)).Press(kEnter);
  q.Run();
  EXPECT_EQ(testing::FileLines(q.printer.bytes).at(0), kTitle);
  EXPECT_NE(Decoded(q.printer.bytes).find("N:Example,Pat;"), std::string::npos);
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
