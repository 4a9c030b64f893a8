#include "support/qr_image.h"

#include <cstdio>
#include <vector>

namespace merivand::support {

std::string PgmOfPrinterText(std::string_view bytes, int module) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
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
      const auto byte = static_cast<unsigned char>(lines[row][column]);
      const bool upper = byte == 219 || byte == 223;
      const bool lower = byte == 219 || byte == 220;
      for (std::size_t y = 0; y < 2 * cell; ++y) {
        if (!(y < cell ? upper : lower)) continue;
        const std::size_t at = header + (row * 2 * cell + y) * width + column * cell;
        image.replace(at, cell, cell, static_cast<char>(0));
      }
    }
  }
  return image;
}

std::optional<std::string> DecodeQr(const std::string& imagePath, std::string* why) {
  const std::string command =
      "timeout 20 zbarimg --quiet --raw --nodbus -Sdisable -Sqrcode.enable '" + imagePath + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (why != nullptr) *why = "cannot start zbarimg";
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) {
    if (why != nullptr) *why = "zbarimg: status " + std::to_string(status) + ": " + output;
    return std::nullopt;
  }
  // One line end after the code's text.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

}  // namespace merivand::support
