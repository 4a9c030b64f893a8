// The QR card through a real print scheduler: F7 sends one job of one page
// (F5 ends it), the spooler's text filter makes a PDF of it, and a phone's
// view of the paper (a 150 dpi rendering) gives back every value of the form.
#include <gtest/gtest.h>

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

TEST_F(QrCardOnTheSpooler, ThePdfAt150DpiGivesBackEveryValue) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = std::string("cups:") + kCard;
  options.env["CUPS_SERVER"] = Main().Socket();
  PtyTerminal t(options);
  t.WriteFile("MeriVand.Txt", testing::FormFile(kValues));
  const std::size_t jobsBefore = Main().Jobs(kCard).size();

  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  t.Key("F7");
  // The restart after the card draws the main screen anew.
  const std::size_t mark = t.Output().size();
  ASSERT_TRUE(t.WaitFor([&] { return t.Output().size() > mark && t.Text(22, 3, 4) == "F1 >"; }, 25)) << t.Dump();
  t.WaitFor([] { return false; }, 0.5);
  ASSERT_EQ(t.Row(22).find("Didn't Find File"), std::string::npos) << t.Dump();
  EXPECT_TRUE(Main().Jobs(kCard).size() == jobsBefore) << "no form feed after the card: the job waits for F5";
  t.Key("F5");
  ASSERT_TRUE(t.WaitFor([&] { return Main().Jobs(kCard).size() > jobsBefore; }, 30)) << Main().Log();
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(30)) << t.Dump();

  const std::vector<std::string> jobs = Main().Jobs(kCard);
  ASSERT_EQ(jobs.size(), jobsBefore + 1) << "one job";
  const std::string pdf = Main().JobsDir(kCard) + "/" + jobs.back();
  const testing::PdfText page = testing::ReadPdfText(pdf);
  EXPECT_EQ(page.pages, 1);
  // The spooler gets the printer's block characters as their Unicode ones.
  ASSERT_FALSE(page.lines.empty());
  EXPECT_NE(page.lines[0].find("Driver's Particulars As A Contact"), std::string::npos) << page.lines[0];
  std::u32string code;
  for (std::size_t line = 1; line < page.columns.size(); ++line) code += page.columns[line];
  EXPECT_EQ(code.find_first_not_of(U" \u2588\u2580\u2584"), std::u32string::npos) << testing::Utf8(code);
  for (const char32_t block : {U'\u2588', U'\u2580', U'\u2584'}) {
    EXPECT_NE(code.find(block), std::u32string::npos) << static_cast<std::uint32_t>(block);
  }

  const testing::TempDir scratch("card-pdf");
  const testing::CommandResult rendered =
      testing::RunCommand({"pdftoppm", "-r", "150", "-gray", "-singlefile", pdf, scratch / "card"});
  ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
  std::string why;
  const auto text = testing::DecodeQr(scratch / "card.pgm", &why);
  ASSERT_TRUE(text) << why;
  EXPECT_TRUE(text->starts_with("MECARD:N:")) << *text;
  for (const std::string& value : kValues) {
    const std::string held = testing::CardEscaped(CodeTextOf(value));
    EXPECT_NE(text->find(held), std::string::npos) << held << " in\n" << *text;
  }
}

}  // namespace
}  // namespace merivand::spooler
