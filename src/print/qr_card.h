// F7: the QR card. The saved particulars as a contact in a QR code, drawn
// with the printer's own block characters, so that the other party's phone
// takes every particular in one scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/qr_codes.h"
#include "form/saved_form.h"
#include "session/session.h"

namespace merivand {

// Reads the form file, prints its particulars as a QR card, then restarts.
// A form that cannot be read gives the missing-file message, as printing
// does; an empty form, or particulars too many for one code, a message of
// their own.
[[noreturn]] void PrintQrCard(Session& s);

// The widest code the printer's line takes, quiet zone included.
inline constexpr int kQuietZone = 4;
inline constexpr int kCardColumns = 80;

// The code of `text` at the highest error-correction level whose code fits
// the line (or, for a drawn card, `widest` modules): Made, or TooMuch when it
// does not fit even at the lowest, or NoLibrary.
QrCodes::Outcome FitCode(QrCodes& codes, std::string_view text, QrSymbol& symbol, QrLevel& level,
                         int widest = kCardColumns);

// What a card shows, whichever way it is drawn: its title line and its code.
struct QrCard {
  std::string title;
  QrSymbol symbol;
  QrLevel level = QrLevel::L;
};

enum class CardOutcome : std::uint8_t { Made, EmptyForm, TooMuch, NoLibrary };

// The card of the saved form, its code at most `widest` modules with its
// quiet zone; `codes` nullptr: no QR code library. A value cut to its line's
// head is more than any code holds.
CardOutcome MakeQrCard(QrCodes* codes, const ModuleState& st, const SavedForm& form, int widest, QrCard& card);

// The printer lines of a code: two module rows a line, one module a column,
// the quiet zone on every side; code page 437's full block, upper and lower
// half block for the dark modules.
std::vector<std::string> CardLines(const QrSymbol& symbol);

// The card's spooler job, named apart from the form's.
inline constexpr std::string_view kCardJobTitle = "MeriVand QR Card";

// The lines the text card may take on its page and not cross a page end on
// any printer: the spooler's text filter makes a page of 60 lines on Letter
// and 64 on A4, a line printer one of 66.
inline constexpr int kShortestPage = 60;

}  // namespace merivand
