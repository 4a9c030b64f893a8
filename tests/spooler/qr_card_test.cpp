// The QR card through a real print scheduler. A queue that takes PDF gets the
// card as a PDF page that the program draws, in a job of its own after the
// form's: square modules that a phone's view of the paper (a 150 dpi
// rendering) reads back whole. A raw queue gets the card as text, in the
// page's job, which F5 ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qrcode/qrencode_codes.h"
#include "platform/text/cp437.h"
#include "print_session.h"
#include "pty_terminal.h"
#include "shared_schedulers.h"
#include "support/drawn_pdf.h"
#include "support/form_layout.h"
#include "support/pdf_text.h"
#include "support/processes.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand::spooler {
namespace {

using terminal::LaunchOptions;
using terminal::PtyTerminal;

// Code page 437 bytes, as the form file holds them.
const std::vector<std::string> kValues{"Jos\x82 M\x81ller",
                                       "Hauptstra\xe1"
                                       "e 12",
                                       "c/o Weiss; Hof 2",
                                       "Z\x81rich, ZH  8000",
                                       "+41 44 000 00 00",
                                       "Assurance \\ Co",
                                       "+41 44 111 11 11",
                                       "",
                                       "POL-0001",
                                       "Citro\x89n",
                                       "ZH 123",
                                       "CH-99"};

// The card's text holds the name as its family name and given names, and
// every other value as it is.
void ExpectEveryValue(const std::string& text, const std::vector<std::string>& values = kValues) {
  const std::string name = CodeTextOf(values[0]);
  const std::size_t space = name.rfind(' ');
  const std::string family = testing::CardEscaped(name.substr(space + 1));
  const std::string given = testing::CardEscaped(name.substr(0, space));
  EXPECT_TRUE(text.starts_with("MECARD:N:" + family + "," + given + ";")) << text;
  for (std::size_t k = 1; k < values.size(); ++k) {
    const std::string held = testing::CardEscaped(CodeTextOf(values[k]));
    EXPECT_NE(text.find(held), std::string::npos) << held << " in\n" << text;
  }
}

using QrCardOnTheSpooler = SpoolerTest;

TEST_F(QrCardOnTheSpooler, AQueueThatTakesPdfGetsTheCardAsADrawnPageAfterTheForm) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = std::string("cups:") + kCard;
  options.env["CUPS_SERVER"] = Main().Socket();
  PtyTerminal t(options);
  t.WriteFile("MeriVand.Txt", testing::FormFile(kValues));
  const std::size_t jobsBefore = Main().Jobs(kCard).size();

  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  // Right after a tick, so that the next output is the restart after the
  // print-out, which draws the main screen anew, not the clock going on while
  // the scheduler answers; F7 inside the print-out would end its page there.
  const std::optional<std::size_t> mark = PressAfterATick(t, "F3");
  ASSERT_TRUE(mark) << "the clock does not tick\n" << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.Output().size() > *mark && t.Text(22, 3, 4) == "F1 >"; }, 25)) << t.Dump();
  t.Key("F7");
  // The card is a page of its own: both jobs go without F5.
  ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(kCard).size() >= jobsBefore + 2; }, 40)) << Main().Log();
  ASSERT_EQ(t.Row(22).find("Didn't Find File"), std::string::npos) << t.Dump();
  t.Key("F5");
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(30)) << t.Dump();
  const std::vector<std::string> jobs = Main().Jobs(kCard);
  ASSERT_EQ(jobs.size(), jobsBefore + 2) << "F5 after the card ejects no empty sheet";

  const std::string form = Main().JobsDir(kCard) + "/" + jobs[jobsBefore];
  EXPECT_EQ(Main().Job(kCard, jobs[jobsBefore]).title, "MeriVand.Txt");
  const testing::PdfText formText = testing::ReadPdfText(form);
  std::string lines;
  for (const std::string& line : formText.lines) lines += line + "\n";
  EXPECT_NE(lines.find("Jos\u00e9 M\u00fcller"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Driver's Particulars"), std::string::npos) << "the card is not in the form's job";

  const std::string card = Main().JobsDir(kCard) + "/" + jobs[jobsBefore + 1];
  EXPECT_EQ(Main().Job(kCard, jobs[jobsBefore + 1]).title, "MeriVand QR Card");
  EXPECT_EQ(testing::PdfPageCount(card), 1);
  EXPECT_NE(testing::PdfPlainText(card, 1).find("Driver's Particulars As A Contact"), std::string::npos);
  const testing::TempDir scratch("card-pdf");
  constexpr int kDpi = 150;
  ASSERT_EQ(testing::RenderPdfPage(card, 1, kDpi, scratch / "card.pgm"), "");
  std::string why;
  const auto text = testing::DecodeQr(scratch / "card.pgm", &why);
  ASSERT_TRUE(text) << why;
  EXPECT_TRUE(text->starts_with("MECARD:N:")) << *text;
  ExpectEveryValue(*text);
  // Square modules of 0.5 to 1 mm: a card, well under 100 mm wide.
  const auto box = testing::DarkBoxUnderFirstLine(scratch / "card.pgm");
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->width, box->height, 1);
  const double widthMm = box->width * 25.4 / kDpi;
  EXPECT_LT(widthMm, 72.0);
  EXPECT_GT(widthMm, 20.0);
}

TEST_F(QrCardOnTheSpooler, ARawQueueGetsTheCardAsText) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = std::string("cups:") + kRawCard;
  options.env["CUPS_SERVER"] = Main().Socket();
  PtyTerminal t(options);
  t.WriteFile("MeriVand.Txt", testing::FormFile(kValues));
  const std::size_t jobsBefore = Main().Jobs(kRawCard).size();

  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  const std::optional<std::size_t> mark = PressAfterATick(t, "F7");
  ASSERT_TRUE(mark) << "the clock does not tick\n" << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.Output().size() > *mark && t.Text(22, 3, 4) == "F1 >"; }, 25)) << t.Dump();
  t.Key("F5");
  ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(kRawCard).size() > jobsBefore; }, 30)) << Main().Log();
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(30)) << t.Dump();
  const std::vector<std::string> jobs = Main().Jobs(kRawCard);
  ASSERT_EQ(jobs.size(), jobsBefore + 1) << "one job, the page's";

  // The job's bytes are the card's lines in UTF-8: back to the printer's.
  const std::string utf8 = testing::ReadWholeFile(Main().JobsDir(kRawCard) + "/" + jobs.back()).value_or("");
  EXPECT_EQ(utf8.rfind("%PDF", 0), std::string::npos) << "text, not a drawing";
  std::string printed;
  for (const char32_t c : testing::FromUtf8(utf8)) {
    const auto byte = c < 0x20 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(c)) : Cp437Of(c);
    printed.push_back(static_cast<char>(byte.value_or('?')));
  }
  EXPECT_NE(printed.find("Driver's Particulars As A Contact"), std::string::npos);
  const testing::TempDir scratch("card-raw");
  scratch.Write("card.pgm", testing::PgmOfPrinterText(printed));
  std::string why;
  const auto text = testing::DecodeQr(scratch / "card.pgm", &why);
  ASSERT_TRUE(text) << why;
  ExpectEveryValue(*text);
}

// A printer that takes only text: F3, F7, F7, F5 make the form's job, then a
// job of its own for each text card, named apart from the form's; every page
// the spooler's text filter makes (Letter: 60 lines of 80 columns; A4: 64 of
// 77, as wide as the widest code) holds its print-out whole, and each card's
// page, seen as a phone sees the paper (a 150 dpi rendering), gives back
// every value of the form to both decoders.
TEST_F(QrCardOnTheSpooler, OnATextPrinterEveryPageIsWholeAndEachCardReadsBack) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    const char* queue;
    const char* paper;  // as pdfinfo names the page size
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {kTextCard, "letter", kValues},
      // The widest code there is: 69 modules, 77 columns with the quiet zone.
      {kTextCardA4,
       "A4",
       {"Christopher Alexander Martin", "1234 North Lakeshore Drive", "Apt 12B", "Springfield, IL  62704",
        "(217) 555-0123", "State Farm Mutual Automobile Ins", "(800) 732-5246", "(309) 766-2311", "123 4567-C12-34",
        "Toyota Camry 2019", "ABC 1234", "D123-4567-8901"}},
  };
  for (const Case& c : cases) {
    LaunchOptions options;
    options.env["MERIVAND_LPT1"] = std::string("cups:") + c.queue;
    options.env["CUPS_SERVER"] = Main().Socket();
    PtyTerminal t(options);
    t.WriteFile("MeriVand.Txt", testing::FormFile(c.values));
    const std::size_t jobsBefore = Main().Jobs(c.queue).size();

    ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
    for (const char* key : {"F3", "F7", "F7"}) {
      // Right after a tick: the next output is the restart after the
      // print-out, which draws the main screen anew.
      const std::optional<std::size_t> mark = PressAfterATick(t, key);
      ASSERT_TRUE(mark) << "the clock does not tick\n" << t.Dump();
      ASSERT_TRUE(t.WaitFor([&] { return t.Output().size() > *mark && t.Text(22, 3, 4) == "F1 >"; }, 25))
          << c.queue << " " << key << "\n"
          << t.Dump();
      t.WaitFor([] { return false; }, 0.5);
      ASSERT_EQ(t.Row(22).find("Didn't Find File"), std::string::npos) << c.queue << " " << key << "\n" << t.Dump();
    }
    // Each card began a page of its own; the last waits for F5.
    ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(c.queue).size() == jobsBefore + 2; }, 30)) << Main().Log();
    t.Key("F5");
    ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(c.queue).size() == jobsBefore + 3; }, 30)) << Main().Log();
    t.Key("F9");
    ASSERT_TRUE(t.WaitExit(30)) << t.Dump();

    const std::vector<std::string> jobs = Main().Jobs(c.queue);
    ASSERT_EQ(jobs.size(), jobsBefore + 3) << c.queue;
    const testing::TempDir scratch("card-pdf");
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string job = std::string(c.queue) + " " + jobs[jobsBefore + k];
      const bool card = k > 0;
      EXPECT_EQ(Main().Job(c.queue, jobs[jobsBefore + k]).title, card ? "MeriVand QR Card" : "MeriVand.Txt") << job;
      const std::string pdf = Main().JobsDir(c.queue) + "/" + jobs[jobsBefore + k];
      const testing::PdfText page = testing::ReadPdfText(pdf);
      EXPECT_EQ(page.pages, 1) << job;
      EXPECT_NE(page.pageSize.find(c.paper), std::string::npos) << job << ": " << page.pageSize;
      ASSERT_FALSE(page.lines.empty()) << job;
      if (!card) {
        const auto framed = std::count_if(page.lines.begin(), page.lines.end(),
                                          [](const std::string& line) { return line.ends_with("|"); });
        EXPECT_EQ(framed, 23) << job << ": the form whole";
        continue;
      }
      // The spooler gets the printer's block characters as their Unicode ones.
      EXPECT_NE(page.lines[0].find("Driver's Particulars As A Contact"), std::string::npos) << page.lines[0];
      std::u32string code;
      for (std::size_t line = 1; line < page.columns.size(); ++line) code += page.columns[line];
      EXPECT_EQ(code.find_first_not_of(U" \u2588\u2580\u2584"), std::u32string::npos) << testing::Utf8(code);

      const std::string image = scratch / ("card" + std::to_string(k));
      const testing::CommandResult rendered =
          testing::RunCommand({"pdftoppm", "-r", "150", "-gray", "-singlefile", pdf, image});
      ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
      std::string why;
      const auto text = testing::DecodeQr(image + ".pgm", &why);
      ASSERT_TRUE(text) << job << ": " << why;
      ExpectEveryValue(*text, c.values);
      if (testing::ZxingReaderInstalled()) {
        const auto read = testing::DecodeQrWithZxing(image + ".pgm", &why);
        ASSERT_TRUE(read) << job << ": " << why;
        EXPECT_EQ(read->text, *text) << job;
      }
    }
  }
}

// Whether the queue takes PDF is asked first: a scheduler that does not
// answer holds the card no longer than it holds the form, a time-out for each
// question that went unanswered, not one more for the card itself.
TEST_F(QrCardOnTheSpooler, ASchedulerThatDoesNotAnswerHoldsTheCardNoLongerThanTheForm) {
  const struct {
    const char* setting;  // empty: unset, the user's default destination
    double timeOuts;      // unset: the question whether there is a default comes first
  } cases[] = {{"cups:office", 1}, {"", 2}};
  for (const auto& c : cases) {
    LaunchOptions options;
    options.env["MERIVAND_LPT1"] = c.setting;
    options.env["CUPS_SERVER"] = Stalled().Socket();
    PtyTerminal t(options);
    t.WriteFile("MeriVand.Txt", testing::FormFile(kValues));
    ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
    const auto pressed = testing::SteadyClock::now();
    t.Key("F7");
    ASSERT_TRUE(t.WaitFor([&] { return MissingFileMessageShown(t); }, 3 * kPrinterTimeout + kSlack))
        << c.setting << "\n"
        << t.Dump();
    EXPECT_LE(std::chrono::duration<double>(testing::SteadyClock::now() - pressed).count(),
              c.timeOuts * kPrinterTimeout + kSlack)
        << c.setting << ": the message came that long after F7";
    EXPECT_EQ(t.Row(23).rfind("printer: print scheduler at " + Stalled().Socket(), 0), 0u) << c.setting << "\n"
                                                                                           << t.Dump();
    t.Key("F9");
    ASSERT_TRUE(t.WaitExit(30)) << t.Dump();
  }
}

}  // namespace
}  // namespace merivand::spooler
