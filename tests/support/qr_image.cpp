/*
 * Turns printer bytes into image bytes and turns an image file into text by running zbarimg. The
 * two directions meet only in a file that the caller writes: PgmOfPrinterText returns the image in
 * memory, while DecodeQr takes a path. No state is kept between calls.
 */
#include "support/qr_image.h"

#include <chrono>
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

std::string VCardEscaped(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    // "a;b" becomes "a\;b". Working by bytes is right for UTF-8, whose multi-byte characters
    // contain no ASCII byte.
    if (c == '\\' || c == ',' || c == ';') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool QrDecoderInstalled() { return RunCommand({"zbarimg", "--version"}, {}, std::chrono::seconds(20)).Succeeded(); }

std::optional<std::string> DecodeQr(const std::string& imagePath, std::string* why) {
  // The order of the -S options counts: the first turns every symbology off, the second turns QR
  // codes back on.
  const CommandResult result =
      RunCommand({"zbarimg", "--quiet", "--raw", "--nodbus", "-Sdisable", "-Sqrcode.enable", imagePath}, {},
                 std::chrono::seconds(20));
  if (!result.Succeeded()) {
    if (why != nullptr) *why = "zbarimg: exit code " + std::to_string(result.code) + ": " + result.output;
    return std::nullopt;
  }
  // One line end after the code's text.
  std::string text = result.output;
  // Only one line feed goes, so a text that itself ends in one keeps its own.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace merivand::testing
