// F7: the QR card. The saved particulars as a contact (a vCard) in a QR
// code, drawn with the printer's own block characters, so that the other
// party's phone takes every particular in one scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contracts/qr_codes.h"
#include "session/session.h"

namespace merivand {

// Reads the form file, prints its particulars as a QR card, then restarts.
// A form that cannot be read gives the missing-file message, as printing
// does; particulars too many for one code give a message of their own.
[[noreturn]] void PrintQrCard(Session& s);

// The widest code the printer's line takes, quiet zone included.
inline constexpr int kQuietZone = 4;
inline constexpr int kCardColumns = 80;

// The code of `text` at the highest error-correction level whose code fits
// the line (or, for a drawn card, `widest` modules): Made, or TooMuch when it
// does not fit even at the lowest, or NoLibrary.
QrCodes::Outcome FitCode(QrCodes& codes, std::string_view text, QrSymbol& symbol, QrLevel& level,
                         int widest = kCardColumns);

// The printer lines of a code: two module rows a line, one module a column,
// the quiet zone on every side; code page 437's full block, upper and lower
// half block for the dark modules.
std::vector<std::string> CardLines(const QrSymbol& symbol);

}  // namespace merivand
