// The saved particulars as a contact card (MECARD), the text that the QR
// card's code holds: the leanest form that phones' cameras take as a
// contact, so that a whole realistic form fits a code the printer's line can
// hold at level M.
#pragma once

#include <string>

#include "form/saved_form.h"
#include "session/session.h"

namespace merivand {

// The contact card of the saved values, in code page 437: the name, the
// address and the phone as contact fields, the other particulars in the note
// under short labels, one a line. Empty values are left out; a form with no
// value at all gives an empty text, not a card.
std::string ContactCardOf(const ModuleState& st, const SavedForm& form);

}  // namespace merivand
