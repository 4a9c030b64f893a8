// A PDF that the program drew itself: whether it is whole, its pages, its
// text as pdftotext gives it back, and a page as a camera would see it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace merivand::testing {

// qpdf --check finds the file a whole, valid PDF; else `why` says what not.
bool PdfIsValid(const std::string& pdf, std::string* why = nullptr);

// pdfinfo's page count; -1 when it cannot read the file.
int PdfPageCount(const std::string& pdf);

// pdftotext -layout of one page (from 1), UTF-8, each line as drawn.
std::string PdfPlainText(const std::string& pdf, int page);

// A word of a page as pdftotext finds it: its text (UTF-8) and its box, in
// points from the top left.
struct PdfWord {
  std::string text;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};
// The words of one page (from 1), in reading order.
std::vector<PdfWord> PdfWords(const std::string& pdf, int page);

// The page in grey at `dpi` as a binary PGM file at `pgm`: empty, or
// pdftoppm's complaint.
std::string RenderPdfPage(const std::string& pdf, int page, int dpi, const std::string& pgm);

// The box, in pixels, of the dark pixels under the first line of text of a
// grey PGM image (a drawn card's code under its title).
struct PixelBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
std::optional<PixelBox> DarkBoxUnderFirstLine(const std::string& pgm);

}  // namespace merivand::testing
