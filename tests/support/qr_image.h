// The QR card read back by a real decoder: the printer's bytes drawn as an
// image, and zbarimg run on an image.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace merivand::testing {

// The printer's lines (CR LF ends) as a grey-scale image (binary PGM): each
// byte a cell `module` pixels wide and twice as high, code page 437's full,
// upper and lower half blocks in black, everything else white.
std::string PgmOfPrinterText(std::string_view bytes, int module = 4);

// A value (UTF-8) as a contact card holds it: backslash, comma and
// semicolon escaped.
std::string VCardEscaped(std::string_view value);

// zbarimg is there to run.
bool QrDecoderInstalled();

// What zbarimg reads from the image file: the text of the one code found,
// or nullopt (no code, or no zbarimg; `why` says which).
std::optional<std::string> DecodeQr(const std::string& imagePath, std::string* why = nullptr);

}  // namespace merivand::testing
