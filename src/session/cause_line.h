// The cause line: beside a short error message on the menu row, row 23 says
// in one line what really went wrong, so a stopped queue is told from a
// missing file.
#pragma once

#include <array>
#include <optional>

#include "session/session.h"

namespace merivand {

// What the cause line covered of row 23 (a long entry's value), given back
// when it goes.
using CoveredRow = std::optional<std::array<Cell, kScreenColumns>>;

// Writes the last error's cause on row 23 in light grey on black, cut to the
// line; the colour and the cursor are put back as they were. Nothing when
// there is no cause.
[[nodiscard]] CoveredRow ShowCauseLine(Session& s);
// Puts back on row 23 what the cause line covered.
void ClearCauseLine(Session& s, const CoveredRow& covered);

// The same line for a notice that is no error (the printer's word on a
// print-out): `notice` on row 23 in light grey on black; an empty one blanks
// the row.
void ShowNoticeLine(Session& s, const std::string& notice);

}  // namespace merivand
