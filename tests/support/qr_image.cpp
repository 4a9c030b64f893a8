#include "support/qr_image.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "support/processes.h"

namespace merivand::testing {

std::string PgmOfPrinterText(std::string_view bytes, int module) {
  std::vector<std::string_view> lines;
  // Without a final CR LF the last line runs to the end of the bytes; with one, no empty line is
  // added after it. "ab\r\nc" gives "ab", then "c" from offset 4, and the next offset, 7, ends the
  // loop.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  // The longest line sets the width; shorter ones stay white on the right.
  std::size_t columns = 0;
  for (const std::string_view line : lines) columns = std::max(columns, line.size());
  const std::size_t cell = static_cast<std::size_t>(module);
  const std::size_t width = columns * cell;
  const std::size_t height = lines.size() * 2 * cell;
  std::string image = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const std::size_t header = image.size();
  image.append(width * height, static_cast<char>(255));
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t column = 0; column < lines[row].size(); ++column) {
      // Plain char may be signed, and then 219 would compare as a negative number and match
      // nothing.
      const auto byte = static_cast<unsigned char>(lines[row][column]);
      const bool upper = byte == 219 || byte == 223;
      const bool lower = byte == 219 || byte == 220;
      for (std::size_t y = 0; y < 2 * cell; ++y) {
        if (!(y < cell ? upper : lower)) continue;
        const std::size_t at = header + (row * 2 * cell + y) * width + column * cell;
        // As many bytes go in as come out, so the offsets of later cells stay valid.
        image.replace(at, cell, cell, static_cast<char>(0));
      }
    }
  }
  return image;
}

std::string BmpOfPgm(std::string_view pgm) {
  // "P5\nW H\n255\n", then a byte a pixel.
  std::size_t at = 3;
  const std::size_t width = std::stoul(std::string(pgm.substr(at)), &at);
  at += 3;
  std::size_t taken = 0;
  const std::size_t height = std::stoul(std::string(pgm.substr(at)), &taken);
  at += taken + 5;
  const std::string_view pixels = pgm.substr(at);
  const std::size_t row = (width * 3 + 3) / 4 * 4;
  std::string bmp;
  auto put = [&bmp](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  bmp += "BM";
  put(static_cast<std::uint32_t>(54 + row * height), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(row * height), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // Rows from the bottom up.
  for (std::size_t y = height; y-- > 0;) {
    for (std::size_t x = 0; x < width; ++x) bmp.append(3, pixels[y * width + x]);
    bmp.append(row - width * 3, '\0');
  }
  return bmp;
}

std::string CardEscaped(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '\\' || c == ':' || c == ',' || c == ';') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<char> LevelOfPrintedCode(std::string_view bytes) {
  // The modules of the lines drawn in blocks only, two module rows a line.
  std::vector<std::vector<bool>> modules;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 2;
    if (line.empty() || line.find_first_not_of(" \xdb\xdc\xdf") != std::string_view::npos) continue;
    std::vector<bool> upper;
    std::vector<bool> lower;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      upper.push_back(byte == 219 || byte == 223);
      lower.push_back(byte == 219 || byte == 220);
    }
    modules.push_back(std::move(upper));
    modules.push_back(std::move(lower));
  }
  // The code's top-left module: the first dark one of the first dark row.
  std::size_t top = 0;
  while (top < modules.size() && std::find(modules[top].begin(), modules[top].end(), true) == modules[top].end()) ++top;
  if (top == modules.size()) return std::nullopt;
  const auto left =
      static_cast<std::size_t>(std::find(modules[top].begin(), modules[top].end(), true) - modules[top].begin());
  auto dark = [&](std::size_t row, std::size_t column) {
    const std::size_t r = top + row;
    const std::size_t c = left + column;
    return r < modules.size() && c < modules[r].size() && modules[r][c];
  };
  // The format information beside the top-left finder, its first bit the
  // highest; the timing pattern's row and column are skipped.
  unsigned bits = 0;
  auto take = [&](std::size_t row, std::size_t column) { bits = (bits << 1U) | (dark(row, column) ? 1U : 0U); };
  for (std::size_t column = 0; column < 6; ++column) take(8, column);
  take(8, 7);
  take(8, 8);
  take(7, 8);
  for (std::size_t row = 6; row-- > 0;) take(row, 8);
  // Unmasked, its two highest bits are the level: 01 L, 00 M, 11 Q, 10 H.
  const unsigned level = ((bits ^ 0x5412U) >> 13U) & 3U;
  return "MLHQ"[level];
}

namespace {

// The code's text that a reader printed, without the one line end after it.
std::string WithoutLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The Java reader's class path: ZXing's core, its command-line reader, and
// the option parser that reader needs.
const char* const kZxingClassPath =
    "/usr/share/java/core.jar:/usr/share/java/javase.jar:/usr/share/java/jcommander.jar";

}  // namespace

bool QrDecoderInstalled() { return RunCommand({"zbarimg", "--version"}, {}, std::chrono::seconds(20)).Succeeded(); }

std::optional<std::string> DecodeQr(const std::string& imagePath, std::string* why) {
  const CommandResult result =
      RunCommand({"zbarimg", "--quiet", "--raw", "--nodbus", "-Sdisable", "-Sqrcode.enable", imagePath}, {},
                 std::chrono::seconds(20));
  if (!result.Succeeded()) {
    if (why != nullptr) *why = "zbarimg: exit code " + std::to_string(result.code) + ": " + result.output;
    return std::nullopt;
  }
  return WithoutLineEnd(result.output);
}

bool ZxingReaderInstalled() { return RunCommand({"sh", "-c", "command -v ZXingReader"}).Succeeded(); }

std::optional<ZxingRead> DecodeQrWithZxing(const std::string& imagePath, std::string* why) {
  const CommandResult bytes = RunCommand({"ZXingReader", "-format", "QRCode", "-bytes", imagePath});
  const CommandResult report = RunCommand({"ZXingReader", "-format", "QRCode", imagePath});
  const std::size_t level = report.output.find("EC Level:");
  if (!bytes.Succeeded() || !report.Succeeded() || level == std::string::npos || bytes.output.empty()) {
    if (why != nullptr) *why = "ZXingReader: exit code " + std::to_string(report.code) + ": " + report.output;
    return std::nullopt;
  }
  ZxingRead read;
  read.text = bytes.output;
  const std::size_t letter = report.output.find_first_not_of(' ', level + 9);
  if (letter != std::string::npos) read.level = report.output[letter];
  return read;
}

bool ZxingJavaInstalled() {
  return RunCommand({"sh", "-c", std::string("command -v java && test -r /usr/share/java/javase.jar")}).Succeeded();
}

std::optional<ZxingParse> ParseQrWithZxingJava(const std::string& imagePath, std::string* why) {
  // As a code alone on its image: what is tried here is the reading of the
  // code's text as a contact; finding codes in an image is zbarimg's and
  // ZXingReader's part, and this reader's finder misses some perfect codes.
  const CommandResult result =
      RunCommand({"java", "-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-cp",
                  kZxingClassPath, "com.google.zxing.client.j2se.CommandLineRunner", "--pure_barcode", imagePath},
                 {}, std::chrono::seconds(60));
  // "... (format: QR_CODE, type: TYPE):", the raw text, "Parsed result:", the
  // parsed fields, "Found N result points."
  const std::string& out = result.output;
  const std::size_t type = out.find("type: ");
  const std::size_t parsed = out.find("\nParsed result:\n");
  const std::size_t points = out.rfind("\nFound ");
  if (!result.Succeeded() || type == std::string::npos || parsed == std::string::npos || points == std::string::npos ||
      points < parsed) {
    if (why != nullptr) *why = "ZXing: exit code " + std::to_string(result.code) + ": " + out;
    return std::nullopt;
  }
  ZxingParse parse;
  parse.type = out.substr(type + 6, out.find(')', type) - type - 6);
  parse.parsed = out.substr(parsed + 16, points - parsed - 16);
  return parse;
}

}  // namespace merivand::testing
