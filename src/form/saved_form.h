// The values of the saved form, read back by the form's own layout: a line
// that carries label k (ending in column 25, then one space) holds value k
// from column 27. Lines of another layout are left out, and of two lines
// with the same label the first counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace merivand {

// Of a longer line only its head is kept, so that a line of any length costs
// the memory of a short one: more than any code holds, and more than a
// value brings back on the entry screen.
inline constexpr std::size_t kLineKept = 4096;

struct SavedForm {
  // Entries 1 to EntryCount; none where no line carries that label.
  std::vector<std::optional<std::string>> values;
  // A value was longer than its line's head: only its head is kept.
  bool cut = false;
};

// A form with no value yet, sized for the labels.
SavedForm EmptySavedForm(const ModuleState& st);

// Takes one line's head into `form`; `whole` says the line ended there.
void TakeFormLine(const ModuleState& st, std::string_view head, bool whole, SavedForm& form);

// Reads the form file in one step, for the entry screen: a form that cannot
// be read is no form, and nothing is raised.
SavedForm ReadSavedFormQuietly(Session& s);

}  // namespace merivand
