// Pages drawn as PDF with cairo: the text comes back with its accents and the
// frame's bars in their columns, a long page goes on over the next sheet,
// and a code of square modules is read back by a real decoder at 150 dpi.
#include "platform/pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/qrcode/qrencode_codes.h"
#include "platform/text/cp437.h"
#include "support/drawn_pdf.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand {
namespace {

using testing::TempDir;

std::string Utf8Of(const std::string& cp437) {
  std::string utf8;
  for (const char c : cp437) AppendUtf8(utf8, UnicodeOf(static_cast<std::uint8_t>(c)));
  return utf8;
}

// A line's words with the columns they start in (from 1).
using Words = std::vector<std::pair<std::string, int>>;

Words WordsOf(const std::string& cp437) {
  Words words;
  for (std::size_t at = 0; (at = cp437.find_first_not_of(' ', at)) != std::string::npos;) {
    const std::size_t end = std::min(cp437.find(' ', at), cp437.size());
    words.emplace_back(Utf8Of(cp437.substr(at, end - at)), static_cast<int>(at) + 1);
    at = end;
  }
  return words;
}

// The drawn lines' words, a line for each height, the columns counted from
// `first` (a word in column 1) in steps of the font's advance.
std::vector<Words> DrawnWords(const std::vector<testing::PdfWord>& words, const testing::PdfWord& first,
                              double advance) {
  std::vector<Words> lines;
  double top = -1;
  for (const testing::PdfWord& word : words) {
    if (lines.empty() || word.top - top > 1) lines.emplace_back();
    top = word.top;
    lines.back().emplace_back(word.text, static_cast<int>(std::lround((word.left - first.left) / advance)) + 1);
  }
  return lines;
}

std::string Drawn(const TempDir& dir, const std::vector<DrawnPage>& pages) {
  std::string pdf;
  EXPECT_EQ(DrawPdf(pages, "MeriVand.Txt", pdf), PdfOutcome::Made);
  dir.Write("drawn.pdf", pdf);
  return dir / "drawn.pdf";
}

TEST(PdfDocument, TheTextComesBackInItsColumns) {
  // Every character above ASCII that code page 437 has, the frame of the
  // printed form, a value with accents.
  std::string high;
  for (int byte = 0x80; byte <= 0xFE; ++byte) high.push_back(static_cast<char>(byte));
  const std::string frame(62, '-');
  const std::string value =
      " Jos\x82 M\x81ller, Stra\xe1"
      "e 12, Citro\x89n";
  const std::string barred = value + std::string(62 - value.size(), ' ') + "|";
  const std::vector<std::string> lines{
      " ", frame, barred, high.substr(0, 64), high.substr(64), "\xc9\xcd\xbb \xb3 \xc8\xcd\xbc"};
  const TempDir dir("pdf-text");
  const std::string pdf = Drawn(dir, {DrawnPage{lines, {}}});
  std::string why;
  ASSERT_TRUE(testing::PdfIsValid(pdf, &why)) << why;
  ASSERT_EQ(testing::PdfPageCount(pdf), 1);
  const std::vector<testing::PdfWord> words = testing::PdfWords(pdf, 1);
  ASSERT_FALSE(words.empty());
  // The rule is 62 characters from column 1.
  ASSERT_EQ(words[0].text, Utf8Of(frame));
  const double advance = (words[0].right - words[0].left) / 62;
  std::vector<Words> expected;
  for (const std::string& line : lines) {
    if (!WordsOf(line).empty()) expected.push_back(WordsOf(line));
  }
  EXPECT_EQ(DrawnWords(words, words[0], advance), expected);
  EXPECT_EQ(expected[1].back(), (std::pair<std::string, int>("|", 63))) << "the frame's bar";
}

TEST(PdfDocument, EachPageOnItsOwnSheetsALongOneGoesOnOverTheNext) {
  const TempDir dir("pdf-sheets");
  struct Case {
    std::vector<int> lines;  // of each page
    int sheets;
  };
  const Case cases[] = {{{1}, 1}, {{29, 29}, 2}, {{kPdfSheetLines}, 1}, {{kPdfSheetLines + 1}, 2}, {{200, 3}, 5}};
  for (const Case& c : cases) {
    std::vector<DrawnPage> pages;
    for (const int n : c.lines) pages.push_back({std::vector<std::string>(n, " line"), {}});
    EXPECT_EQ(testing::PdfPageCount(Drawn(dir, pages)), c.sheets) << c.lines.size() << " pages, first " << c.lines[0];
  }
}

TEST(PdfDocument, ACodeOfSquareModulesAPhoneReadsAt150Dpi) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  const TempDir dir("pdf-code");
  constexpr int kDpi = 150;
  // A small code, a card-sized one and the biggest a drawn page takes.
  for (const std::size_t bytes : {20, 250, 640}) {
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) text.push_back(static_cast<char>('a' + i % 26));
    QrSymbol code;
    ASSERT_EQ(QrencodeCodes::Shared().Make(text, QrLevel::H, code), QrCodes::Outcome::Made);
    ASSERT_LE(code.size + 8, kDrawnCodeModules) << bytes;
    const std::string pdf = Drawn(dir, {DrawnPage{{"    A title"}, code}});
    ASSERT_EQ(testing::RenderPdfPage(pdf, 1, kDpi, dir / "page.pgm"), "");
    std::string why;
    const auto read = testing::DecodeQr(dir / "page.pgm", &why);
    ASSERT_TRUE(read) << bytes << " bytes: " << why;
    EXPECT_EQ(*read, text);
    const auto box = testing::DarkBoxUnderFirstLine(dir / "page.pgm");
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->width, box->height, 1) << "square";
    const double moduleMm = box->width * 25.4 / kDpi / code.size;
    EXPECT_GE(moduleMm, 0.47) << bytes;
    EXPECT_LE(moduleMm, 1.03) << bytes;
    EXPECT_LT((code.size + 8) * moduleMm, 72.0) << "a card, not a sheet";
    EXPECT_NE(testing::PdfPlainText(pdf, 1).find("A title"), std::string::npos);
  }
}

}  // namespace
}  // namespace merivand
