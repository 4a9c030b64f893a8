// A printer file that ends in .pdf, with the built program in a real
// terminal: the form's text comes back with its accents, the card is read
// by a real decoder at 150 dpi, the file is a valid PDF after every page and
// after a second run, and cairo is mapped only once the first page is drawn.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qrcode/qrencode_codes.h"
#include "platform/text/cp437.h"
#include "pty_terminal.h"
#include "support/drawn_pdf.h"
#include "support/form_layout.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand::terminal {
namespace {

bool CairoLoaded(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libcairo") != std::string::npos;
}

std::string Utf8Of(const std::string& cp437) {
  std::string utf8;
  for (const char c : cp437) AppendUtf8(utf8, UnicodeOf(static_cast<std::uint8_t>(c)));
  return utf8;
}

// Runs of spaces as one: pdftotext lays words out by their places.
std::string Words(const std::string& text) {
  std::string words;
  for (const char c : text) {
    if (c == ' ' && (words.empty() || words.back() == ' ' || words.back() == '\n')) continue;
    words.push_back(c);
  }
  return words;
}

// The restart after a print-out draws the main screen anew.
bool Printed(PtyTerminal& t, const char* key) {
  const std::size_t mark = t.Output().size();
  t.Key(key);
  return t.WaitFor([&] { return t.Output().size() > mark && t.Text(22, 3, 4) == "F1 >"; }, 25);
}

class PdfPrinterFile : public ::testing::Test {
 protected:
  bool Valid(std::string* why) { return testing::PdfIsValid(pdf_, why); }
  int Pages() { return testing::PdfPageCount(pdf_); }

  testing::TempDir shared_{"pdf-printer"};
  std::string pdf_ = shared_ / "printout.pdf";
  LaunchOptions options_;
  void SetUp() override { options_.env["MERIVAND_LPT1"] = pdf_; }
};

TEST_F(PdfPrinterFile, TheFormAndTheCardAsPagesOfAValidPdf) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  std::vector<std::string> values = testing::ExampleValues();
  values[0] = "Jos\x82 M\x81ller-L\xa2pez";
  values[1] =
      "Stra\xe1"
      "e 12";
  values[9] = "Citro\x89n";
  PtyTerminal t(options_);
  t.WriteFile("MeriVand.Txt", testing::FormFile(values));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_FALSE(CairoLoaded(t.Pid())) << "cairo waits for the first PDF page";
  std::string why;

  ASSERT_TRUE(Printed(t, "F3")) << t.Dump();
  EXPECT_TRUE(CairoLoaded(t.Pid()));
  EXPECT_TRUE(Valid(&why)) << "after F3: " << why;
  EXPECT_EQ(Pages(), 1);
  t.Key("F5");
  ASSERT_TRUE(t.WaitFor([&] { return Valid(nullptr) && Pages() == 1; }, 5));
  ASSERT_TRUE(Printed(t, "F7")) << t.Dump();
  EXPECT_TRUE(Valid(&why)) << "after F7: " << why;
  EXPECT_EQ(Pages(), 2) << "the card on a page of its own";
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
  EXPECT_TRUE(Valid(&why)) << "at the end: " << why;
  ASSERT_EQ(Pages(), 2);

  // pdftotext gives back the form's lines, accents and the frame's bars.
  const std::string text = Words(testing::PdfPlainText(pdf_, 1));
  for (const std::string& line : testing::FormLines(values)) {
    std::string words = Words(Utf8Of(line));
    words.erase(words.find_last_not_of(' ') + 1);
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
  EXPECT_GE(std::count(text.begin(), text.end(), '|'), 23) << text;

  ASSERT_EQ(testing::RenderPdfPage(pdf_, 2, 150, shared_ / "card.pgm"), "");
  const auto card = testing::DecodeQr(shared_ / "card.pgm", &why);
  ASSERT_TRUE(card) << why;
  // The name goes into the card as its family name and given names.
  for (std::size_t k = 1; k < values.size(); ++k) {
    const std::string held = testing::CardEscaped(CodeTextOf(values[k]));
    EXPECT_NE(card->find(held), std::string::npos) << held << " in\n" << *card;
  }
}

TEST_F(PdfPrinterFile, ASecondRunReplacesTheFileAtItsFirstPage) {
  for (const int run : {1, 2}) {
    PtyTerminal t(options_);
    t.WriteFile("MeriVand.Txt", testing::FormFile(testing::ExampleValues()));
    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    ASSERT_TRUE(Printed(t, "F3")) << t.Dump();
    t.Key("F5");
    if (run == 1) {
      // A page begun and left open: the end of the program draws it too.
      ASSERT_TRUE(Printed(t, "F3")) << t.Dump();
    }
    t.Key("F9");
    ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
    std::string why;
    EXPECT_TRUE(Valid(&why)) << "run " << run << ": " << why;
    EXPECT_EQ(Pages(), run == 1 ? 2 : 1) << "run " << run;
  }
}

}  // namespace
}  // namespace merivand::terminal
