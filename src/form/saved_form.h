// The values of the saved form, read back by the form's own layout: a line
// that carries label k (ending in column 25, then one space) holds value k
// from column 27. Lines of another layout are left out, and of two lines
// with the same label the first counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/session.h"

namespace merivand {

struct SavedForm {
  // Entries 1 to EntryCount; none where no line carries that label.
  std::vector<std::optional<std::string>> values;
};

// Takes one line of the form file into `form` (sized for the labels).
void TakeFormLine(const ModuleState& st, std::string_view line, SavedForm& form);

// Reads the form file step by step, as printing does: a file that cannot be
// read is a run-time error.
SavedForm ReadSavedForm(Session& s);

// Reads it in one step, for the entry screen: a form that cannot be read is
// no form, and nothing is raised.
SavedForm ReadSavedFormQuietly(Session& s);

}  // namespace merivand
