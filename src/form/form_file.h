#pragma once

#include "shell/session.h"

namespace merivand {

// Replaces the form file with the 23 lines of the printed form: the twelve
// values beside their labels, three ruled blanks, and two long rules.
void WriteFormFile(Session& s);

}  // namespace merivand
