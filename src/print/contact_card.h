// The saved particulars as a contact card (vCard 3.0), the text that the QR
// card's code holds.
#pragma once

#include <string>

#include "form/saved_form.h"
#include "session/session.h"

namespace merivand {

// The contact card of the saved values, in code page 437 with CR LF line
// ends: the name, the address and the phone as contact fields, the other
// particulars in the note under their labels. Empty values are left out.
std::string VCardOf(const ModuleState& st, const SavedForm& form);

}  // namespace merivand
