// The QR card through a real print scheduler after the form: every page
// whole, the card's job named apart, and a phone's view of the paper gives
// back every value of the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/qrcode/qrencode_codes.h"
#include "pty_terminal.h"
#include "shared_schedulers.h"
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

using QrCardOnTheSpooler = SpoolerTest;

// F3, F7, F7, F5: the form's job, then a job of its own for each card, named
// apart from the form's; every page the spooler's text filter makes (A4:
// 64 lines of 77 columns) holds its print-out whole, and each card's page,
// seen as a phone sees the paper (a 150 dpi rendering), gives back every
// value of the form to both decoders.
TEST_F(QrCardOnTheSpooler, EveryPageIsWholeAndEachCardReadsBack) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = std::string("cups:") + kCard;
  options.env["CUPS_SERVER"] = Main().Socket();
  PtyTerminal t(options);
  t.WriteFile("MeriVand.Txt", testing::FormFile(kValues));
  const std::size_t jobsBefore = Main().Jobs(kCard).size();

  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  for (const char* key : {"F3", "F7", "F7"}) {
    t.Key(key);
    // The restart after each print-out draws the main screen anew.
    const std::size_t mark = t.Output().size();
    ASSERT_TRUE(t.WaitFor([&] { return t.Output().size() > mark && t.Text(22, 3, 4) == "F1 >"; }, 25)) << key << "\n"
                                                                                                       << t.Dump();
    t.WaitFor([] { return false; }, 0.5);
    ASSERT_EQ(t.Row(22).find("Didn't Find File"), std::string::npos) << key << "\n" << t.Dump();
  }
  // Each card began a page of its own; the last waits for F5.
  ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(kCard).size() == jobsBefore + 2; }, 30)) << Main().Log();
  t.Key("F5");
  ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(kCard).size() == jobsBefore + 3; }, 30)) << Main().Log();
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(30)) << t.Dump();

  const std::vector<std::string> jobs = Main().Jobs(kCard);
  ASSERT_EQ(jobs.size(), jobsBefore + 3);
  const testing::TempDir scratch("card-pdf");
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string& job = jobs[jobsBefore + k];
    const bool card = k > 0;
    EXPECT_EQ(Main().Job(kCard, job).title, card ? "MeriVand QR Card" : "MeriVand.Txt") << job;
    const std::string pdf = Main().JobsDir(kCard) + "/" + job;
    const testing::PdfText page = testing::ReadPdfText(pdf);
    EXPECT_EQ(page.pages, 1) << job;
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
    EXPECT_TRUE(text->starts_with("MECARD:N:M\xc3\xbcller,Jos\xc3\xa9;")) << *text;
    for (std::size_t value = 1; value < kValues.size(); ++value) {
      const std::string held = testing::CardEscaped(CodeTextOf(kValues[value]));
      EXPECT_NE(text->find(held), std::string::npos) << held << " in\n" << *text;
    }
    if (testing::ZxingReaderInstalled()) {
      const auto read = testing::DecodeQrWithZxing(image + ".pgm", &why);
      ASSERT_TRUE(read) << job << ": " << why;
      EXPECT_EQ(read->text, *text) << job;
    }
  }
}

}  // namespace
}  // namespace merivand::spooler
