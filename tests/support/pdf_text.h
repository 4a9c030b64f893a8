// The text on the PDF pages that the spooler's text filter makes, each
// character in its column. The filter embeds its monospace font by glyph
// number, with no Unicode map, so text extractors see glyph numbers; the
// font's own character map (the font fontconfig gives for "monospace", as the
// filter chose it) turns them back into characters, and each line's start
// position gives its column.
#pragma once

#include <string>
#include <vector>

namespace merivand::testing {

struct PdfText {
  int pages = 0;
  // pdfinfo's "Page size" of the first page, e.g. "595 x 842 pts (A4)".
  std::string pageSize;
  // The lines of text from top to bottom, UTF-8, trailing spaces removed.
  std::vector<std::string> lines;
  // The lines as Unicode characters: one per column.
  std::vector<std::u32string> columns;
};

// Throws std::runtime_error when the file, pdfinfo, fc-match or the font
// cannot be read.
PdfText ReadPdfText(const std::string& pdf);

// The UTF-8 of a line of characters, and back.
std::string Utf8(const std::u32string& text);
std::u32string FromUtf8(const std::string& text);

}  // namespace merivand::testing
