#pragma once

#include "session/session.h"

namespace merivand {

// Every label of the form ends in this column; one space follows, and the
// value starts two columns on.
inline constexpr int kLabelEnd = 25;

// Replaces the form file with the 23 lines of the printed form: the twelve
// values beside their labels, three ruled blanks, and two long rules.
void WriteFormFile(Session& s);

}  // namespace merivand
