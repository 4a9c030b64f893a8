/*
 * Examines a PDF by running the qpdf and poppler command line tools and reading their output or
 * exit code. Word boxes are cut out of pdftotext's markup with two small helpers, without an XML
 * parser. For a look at the drawn page, RenderPdfPage first writes a grey image, and
 * DarkBoxUnderFirstLine then measures that image pixel by pixel.
 */
#include "support/drawn_pdf.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "support/processes.h"

namespace merivand::testing {

bool PdfIsValid(const std::string& pdf, std::string* why) {
  const CommandResult check = RunCommand({"qpdf", "--check", pdf});
  // Filled on success as well, so text in `why` does not by itself mean a fault.
  if (why != nullptr) *why = check.output;
  // 0: no fault; 3: warnings only (qpdf mends something on reading).
  return check.code == 0;
}

int PdfPageCount(const std::string& pdf) {
  const CommandResult info = RunCommand({"pdfinfo", pdf});
  if (!info.Succeeded()) return -1;
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    // The match must be at the start of the line. The number's leading blanks are skipped by stoi:
    // "Pages:   2" gives 2.
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  }
  return -1;
}

std::string PdfPlainText(const std::string& pdf, int page) {
  const std::string number = std::to_string(page);
  return RunCommand({"pdftotext", "-q", "-layout", "-enc", "UTF-8", "-f", number, "-l", number, pdf, "-"}).output;
}

namespace {

double Attribute(const std::string& tag, const std::string& name) {
  // Searching for the name with its equals sign and quote lets the number start two characters
  // after the name; stod stops at the closing quote. xMin="56.8" gives 56.8, and a missing
  // attribute gives 0.
  const std::size_t at = tag.find(name + "=\"");
  return at == std::string::npos ? 0 : std::stod(tag.substr(at + name.size() + 2));
}

std::string Unescaped(std::string text) {
  // The ampersand comes last, so that text is unescaped once: "&amp;lt;" becomes "&lt;" and stays
  // so. Taken first, it would go on to become "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

}  // namespace

std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
  const std::string number = std::to_string(page);
  const std::string html =
      RunCommand({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f", number, "-l", number, pdf, "-"}).output;
  std::vector<PdfWord> words;
  for (std::size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
    const std::size_t close = html.find('>', at);
    const std::size_t end = html.find("</word>", close);
    // An element cut short ends the search, and the words found before it are kept.
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = html.substr(at, close - at);
    words.push_back({Unescaped(html.substr(close + 1, end - close - 1)), Attribute(tag, "xMin"), Attribute(tag, "yMin"),
                     Attribute(tag, "xMax"), Attribute(tag, "yMax")});
    at = end;
  }
  return words;
}

std::string RenderPdfPage(const std::string& pdf, int page, int dpi, const std::string& pgm) {
  std::string prefix = pgm;
  // pdftoppm adds the ending itself: "card.pgm" is passed as "card" and comes out as "card.pgm".
  if (prefix.ends_with(".pgm")) prefix.resize(prefix.size() - 4);
  const std::string number = std::to_string(page);
  const CommandResult rendered = RunCommand(
      {"pdftoppm", "-r", std::to_string(dpi), "-gray", "-f", number, "-l", number, "-singlefile", pdf, prefix});
  // The prefix keeps a failure from looking like success when the tool printed nothing.
  return rendered.Succeeded() ? std::string() : "pdftoppm: " + rendered.output;
}

std::optional<PixelBox> DarkBoxUnderFirstLine(const std::string& pgm) {
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
  // pixels whose values happen to be whitespace codes.
  in.get();
  if (magic != "P5" || width <= 0 || height <= 0) return std::nullopt;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  auto dark = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x] < 128; };
  auto darkRow = [&](int y) {
    for (int x = 0; x < width; ++x) {
      if (dark(x, y)) return true;
    }
    return false;
  };
  // The first unbroken run of dark rows counts as the first line: with rows 10 to 19 dark, y ends
  // at 20. A blank row must part it from what follows, or both are passed over as one.
  int y = 0;
  while (y < height && !darkRow(y)) ++y;  // above the first line
  while (y < height && darkRow(y)) ++y;   // the first line
  // These starting values lie outside the image, so the first dark pixel replaces them, and a
  // `right` still at -1 means none was found.
  int left = width;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!dark(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (right < 0) return std::nullopt;
  // Both edges are inside the box, hence the added 1: left 40 and right 139 make a width of 100.
  return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace merivand::testing

// Under LeakSanitizer: fontconfig, which cairo loads to find the font, keeps
// its configuration and caches for the life of the process and frees them
// only at its own FcFini, which nothing calls; they are not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
