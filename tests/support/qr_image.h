// The QR card read back by real decoders: the printer's bytes drawn as an
// image; zbarimg, zxing-cpp's ZXingReader and ZXing's own reader (the
// decoder and contact parser that phones' scanner apps are built on) run on
// an image; the error-correction level read from the drawn modules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace merivand::testing {

// The printer's lines (CR LF ends) as a grey-scale image (binary PGM): each
// byte a cell `module` pixels wide and twice as high, code page 437's full,
// upper and lower half blocks in black, everything else white.
std::string PgmOfPrinterText(std::string_view bytes, int module = 4);

// A binary PGM as a 24-bit BMP, for readers that take no PGM.
std::string BmpOfPgm(std::string_view pgm);

// A value (UTF-8) as the contact card holds it: backslash, colon, comma and
// semicolon escaped.
std::string CardEscaped(std::string_view value);

// The error-correction level ('L', 'M', 'Q' or 'H') of the one code drawn
// in the printer's lines, read from the format information of its modules;
// nullopt when no code is drawn there.
std::optional<char> LevelOfPrintedCode(std::string_view bytes);

// zbarimg is there to run.
bool QrDecoderInstalled();

// What zbarimg reads from the image file: the text of the one code found,
// or nullopt (no code, or no zbarimg; `why` says which).
std::optional<std::string> DecodeQr(const std::string& imagePath, std::string* why = nullptr);

// ZXingReader (Debian: zxing-cpp-tools) is there to run.
bool ZxingReaderInstalled();

struct ZxingRead {
  std::string text;
  char level = '?';  // the error-correction level it reports
};

// What ZXingReader reads from the image file (PGM), or nullopt.
std::optional<ZxingRead> DecodeQrWithZxing(const std::string& imagePath, std::string* why = nullptr);

// ZXing's own reader (Java; Debian: libzxing-javase-java) is there to run.
bool ZxingJavaInstalled();

struct ZxingParse {
  std::string type;    // what it took the code for: ADDRESSBOOK for a contact
  std::string parsed;  // the contact's fields as it shows them, one a line
};

// What ZXing's reader parses from the image file (BMP) of one code alone,
// or nullopt.
std::optional<ZxingParse> ParseQrWithZxingJava(const std::string& imagePath, std::string* why = nullptr);

}  // namespace merivand::testing
