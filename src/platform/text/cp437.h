// Code page 437, the character set of the program's texts and form file, and
// its mapping to Unicode for today's terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merivand {

// The Unicode character of a code page 437 byte (0x01-0x1F as the PC's
// symbols, 0x7F as the house, box drawing as U+25xx). Byte 0 shows as a space.
char32_t UnicodeOf(std::uint8_t cp437);

// The code page 437 byte of a Unicode character, if the code page holds it.
std::optional<std::uint8_t> Cp437Of(char32_t unicode);

// A plain ASCII stand-in for a byte, for terminals whose locale is not UTF-8.
char AsciiApproximation(std::uint8_t cp437);

// UTF-8 text (a queue name, a path) in the PC's characters: each character
// as its code page 437 byte where the code page has it, else a stand-in
// ('?'); a byte that is no UTF-8 is a stand-in too. Control bytes stay.
std::string Cp437Text(std::string_view utf8);

// Appends the UTF-8 encoding of a character.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace merivand
