/*
 * Recovers the text of a PDF by turning glyph numbers back into characters. ReadPdfText asks
 * pdfinfo for the page data and fc-match for the font file, from which it takes a
 * glyph-to-character map and the character width. It then inflates the PDF's streams, picks out
 * text objects by pattern, and gives each a row by its height and a column by its distance from
 * the leftmost text. The result is right only if fc-match names the font that the PDF was made
 * with.
 */
#include "support/pdf_text.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>

#include "platform/text/cp437.h"
#include "support/processes.h"

namespace merivand::testing {

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Big-endian numbers of a font file, checked against its end.
class FontData {
 public:
  explicit FontData(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint32_t U16(std::size_t at) const {
    Check(at + 2);
    return (Byte(at) << 8) | Byte(at + 1);
  }
  std::int32_t S16(std::size_t at) const {
    const std::uint32_t u = U16(at);
    // Two's complement in 16 bits: 0xFFFE is 65534 - 65536 = -2.
    return u >= 0x8000 ? static_cast<std::int32_t>(u) - 0x10000 : static_cast<std::int32_t>(u);
  }
  std::uint32_t U32(std::size_t at) const { return (U16(at) << 16) | U16(at + 2); }
  std::string Tag(std::size_t at) const {
    Check(at + 4);
    return bytes_.substr(at, 4);
  }

 private:
  std::uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  void Check(std::size_t end) const {
    if (end > bytes_.size()) throw std::runtime_error("the font file ends early");
  }
  std::string bytes_;
};

std::map<std::string, std::size_t> FontTables(const FontData& font) {
  std::map<std::string, std::size_t> tables;
  const std::uint32_t count = font.U16(4);
  // The table directory follows a 12-byte header in records of 16 bytes. The tag comes first and
  // the table's offset in the file 8 bytes later, hence 20.
  for (std::uint32_t i = 0; i < count; ++i) tables[font.Tag(12 + 16 * i)] = font.U32(20 + 16 * i);
  return tables;
}

std::size_t Table(const std::map<std::string, std::size_t>& tables, const std::string& tag) {
  const auto found = tables.find(tag);
  if (found == tables.end()) throw std::runtime_error("the font has no " + tag + " table");
  return found->second;
}

// A monospace font's advance, in parts of the font size.
double GlyphWidth(const FontData& font) {
  const auto tables = FontTables(font);
  const double units = font.U16(Table(tables, "head") + 18);
  // The first hmtx entry is the advance of glyph 0, which stands for all glyphs of a monospace
  // font: 1229 of 2048 units is about 0.6.
  return font.U16(Table(tables, "hmtx")) / units;
}

// Glyph number -> character, from the font's Unicode BMP map (format 4).
std::map<std::uint32_t, char32_t> GlyphCharacters(const FontData& font) {
  const auto tables = FontTables(font);
  const std::size_t base = Table(tables, "cmap");
  const std::uint32_t subtables = font.U16(base + 2);
  std::size_t t = 0;
  for (std::uint32_t i = 0; i < subtables; ++i) {
    // Platform 3 with encoding 1 is the Windows Unicode BMP map.
    if (font.U16(base + 4 + 8 * i) == 3 && font.U16(base + 6 + 8 * i) == 1) {
      t = base + font.U32(base + 8 + 8 * i);
      break;
    }
  }
  if (t == 0) throw std::runtime_error("the font has no Unicode map");
  const std::size_t segments = font.U16(t + 6) / 2;
  const std::size_t ends = t + 14;
  // Two bytes of padding follow the end codes, hence 16 here rather than 14.
  const std::size_t starts = t + 16 + 2 * segments;
  const std::size_t deltas = t + 16 + 4 * segments;
  const std::size_t ranges = t + 16 + 6 * segments;
  std::map<std::uint32_t, char32_t> glyphs;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::uint32_t range = font.U16(ranges + 2 * s);
    const std::int32_t delta = font.S16(deltas + 2 * s);
    for (std::uint32_t c = font.U16(starts + 2 * s); c <= font.U16(ends + 2 * s) && c != 0xFFFF; ++c) {
      std::uint32_t g = 0;
      if (range == 0) {
        // Glyph numbers wrap at 65536: character 0x20 with delta -29 gives glyph 3.
        g = static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + delta) & 0xFFFF;
      } else {
        // The range offset counts from its own place in the ranges array, not from the start of
        // the map.
        g = font.U16(ranges + 2 * s + range + 2 * (c - font.U16(starts + 2 * s)));
        if (g != 0) g = static_cast<std::uint32_t>(static_cast<std::int32_t>(g) + delta) & 0xFFFF;
      }
      // Glyph 0 means that the font lacks the character. When several characters share a glyph,
      // emplace keeps the first one found.
      if (g != 0) glyphs.emplace(g, static_cast<char32_t>(c));
    }
  }
  return glyphs;
}

std::string Inflate(const std::string& data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // inflate stops at the end of the compressed data, so a line end left before endstream does no
    // harm. Data cut short never reaches Z_STREAM_END and throws below.
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("a page stream does not inflate");
  return out;
}

// Every stream's content, inflated where its dictionary says so.
std::vector<std::string> ContentStreams(const std::string& pdf) {
  std::vector<std::string> streams;
  for (std::size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
    // The search also hits the tail of "endstream", which opens nothing.
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    std::size_t body = at + 6;
    if (body < pdf.size() && pdf[body] == '\r') ++body;
    if (body >= pdf.size() || pdf[body] != '\n') continue;
    ++body;
    const std::size_t end = pdf.find("endstream", body);
    if (end == std::string::npos) break;
    const std::size_t object = pdf.rfind(" obj", at);
    const std::string dictionary = pdf.substr(object == std::string::npos ? 0 : object, at - object);
    const std::string data = pdf.substr(body, end - body);
    streams.push_back(dictionary.find("/FlateDecode") != std::string::npos ? Inflate(data) : data);
    // The next search begins 6 bytes on, beyond the start of the "stream" inside this endstream.
    at = end;
  }
  return streams;
}

}  // namespace

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) AppendUtf8(out, c);
  return out;
}

std::u32string FromUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The lead byte carries 5, 4 or 3 bits for 1, 2 or 3 following bytes. C3 A9 gives 3, then 3 *
    // 64 + 0x29 = 0xE9.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out += c;
    i += 1 + extra;
  }
  return out;
}

PdfText ReadPdfText(const std::string& pdf) {
  PdfText result;
  const CommandResult info = RunCommand({"pdfinfo", pdf});
  std::smatch m;
  if (!info.Succeeded() || !std::regex_search(info.output, m, std::regex("(^|\n)Pages:\\s+(\\d+)"))) {
    throw std::runtime_error("pdfinfo " + pdf + ": " + info.output);
  }
  result.pages = std::stoi(m[2]);
  if (std::regex_search(info.output, m, std::regex("(^|\n)Page size:\\s+([^\n]*)"))) result.pageSize = m[2];

  const CommandResult fontPath = RunCommand({"fc-match", "-f", "%{file}", "monospace"});
  if (!fontPath.Succeeded() || fontPath.output.empty()) throw std::runtime_error("fc-match: " + fontPath.output);
  const FontData font(ReadBytes(fontPath.output));
  const auto glyphs = GlyphCharacters(font);
  const double width = GlyphWidth(font);

  // One text object of the filter: where the line starts, the horizontal
  // scaling, the font size, the glyph numbers.
  static const std::regex textLine(
      R"(BT\s+([\d.]+) ([\d.]+) Td\s+([\d.]+) Tz\s+/\w+ ([\d.]+) Tf <([0-9a-fA-F]*)> Tj\s+ET)");
  struct Placed {
    double y;
    double x;
    double step;
    std::u32string text;
  };
  std::vector<Placed> placed;
  for (const std::string& stream : ContentStreams(ReadBytes(pdf))) {
    for (std::sregex_iterator it(stream.begin(), stream.end(), textLine), end; it != end; ++it) {
      const std::smatch& t = *it;
      // The width of one column in points: size 12, glyph width 0.6 and scaling 100 give 7.2.
      const double step = std::stod(t[4]) * width * std::stod(t[3]) / 100;
      const std::string hexits = t[5];
      std::u32string text;
      for (std::size_t i = 0; i + 4 <= hexits.size(); i += 4) {
        const auto found = glyphs.find(static_cast<std::uint32_t>(std::stoul(hexits.substr(i, 4), nullptr, 16)));
        text += found == glyphs.end() ? U'?' : found->second;
      }
      // PDF heights grow upwards; negated, they sort from top to bottom in the map of rows.
      placed.push_back({-std::stod(t[2]), std::stod(t[1]), step, text});
    }
  }
  if (placed.empty()) return result;
  double left = placed.front().x;
  for (const Placed& p : placed) left = std::min(left, p.x);
  std::map<double, std::u32string> rows;
  for (const Placed& p : placed) {
    std::u32string& row = rows[p.y];
    // Rounding takes up small differences in position: with left at 36 and a step of 7.2, x = 79.2
    // is column 6.
    const auto column = static_cast<std::size_t>(std::lround((p.x - left) / p.step));
    if (row.size() < column) row.resize(column, U' ');
    row.replace(column, std::min(p.text.size(), row.size() - column), p.text);
  }
  for (auto& [y, row] : rows) {
    // For a row of spaces find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
    // cleared.
    row.erase(row.find_last_not_of(U' ') + 1);
    result.columns.push_back(row);
    result.lines.push_back(Utf8(row));
  }
  return result;
}

}  // namespace merivand::testing
