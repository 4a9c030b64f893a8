#include "platform/text/cp437.h"

#include <array>

namespace merivand {

namespace {

// 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> kLow{0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 129> kHigh{
    0x2302,  // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ASCII stand-ins for 0x80-0xFF: letters without accents, lines as + - |.
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"
    "###|++++++|+++++++++-++++++++-+++++++++++++#_||~"
    "aBGpSsutFTOdIfeN=+><()-=o..vn2# ";

}  // namespace

char32_t UnicodeOf(std::uint8_t cp437) {
  const std::uint8_t b = cp437;
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return b;
  // Index 0 is 0x7F, so 0x80 reads entry 1 and 0xFF reads entry 128, the last.
  return kHigh[b - 0x7F];
}

std::optional<std::uint8_t> Cp437Of(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<std::uint8_t>(u);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == u) return static_cast<std::uint8_t>(0x7F + i);
  }
  // Starts at 1 because entry 0 is a space, already answered as 0x20; byte 0 is never a result.
  for (std::size_t i = 1; i < kLow.size(); ++i) {
    if (kLow[i] == u) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

char AsciiApproximation(std::uint8_t cp437) {
  const std::uint8_t b = cp437;
  if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
  // The index starts at 0x80, one later than in kHigh: 0xC4 reads entry 68, '-'.
  if (b >= 0x80) return kHighAscii[b - 0x80];
  if (b == 0x7F) return '^';
  return b == 0 ? ' ' : '*';
}

std::string Cp437Text(std::string_view utf8) {
  constexpr char kStandIn = '?';
  std::string out;
  // Each byte or whole sequence gives one output byte, so the result never outgrows the input.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Control bytes must bypass Cp437Of, which finds no match for them and would turn a line feed
    // into '?'.
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    char32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool whole = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      whole = (next & 0xC0) == 0x80;
      // For C3 A9, 3 shifted by 6 plus 0x29 gives U+00E9, which becomes byte 0x82.
      code = (code << 6) | (next & 0x3F);
    }
    if (!whole) {
      out.push_back(kStandIn);
      // Skips one byte only, so C3 41 gives "?A" and the valid letter survives.
      ++i;
      continue;
    }
    const std::optional<std::uint8_t> byte = Cp437Of(code);
    out.push_back(byte ? static_cast<char>(*byte) : kStandIn);
    i += length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500 takes this branch and becomes E2 94 80.
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace merivand
