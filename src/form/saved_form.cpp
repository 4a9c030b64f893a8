#include "form/saved_form.h"

#include "form/form_file.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

}  // namespace

SavedForm EmptySavedForm(const ModuleState& st) {
  // One entry more than EntryCount, because labels and values are counted from 1; entry 0 stays
  // unused.
  return SavedForm{std::vector<std::optional<std::string>>(static_cast<std::size_t>(st.EntryCount() + 1)), false};
}

void TakeFormLine(const ModuleState& st, std::string_view head, bool whole, SavedForm& form) {
  for (int k = 1; k <= st.EntryCount(); ++k) {
    const auto n = static_cast<std::size_t>(k);
    const std::string& label = st.FieldLabels[n];
    // A label of length 10 gives indent 15: it fills columns 16 to 25, index 25 is the space, and
    // the value starts at index 26.
    const auto indent = static_cast<std::size_t>(kLabelEnd - st.LabelLengths[n]);
    const std::size_t valueAt = static_cast<std::size_t>(kLabelEnd) + 1;
    if (head.size() < valueAt || head.substr(indent, label.size()) != label || head[valueAt - 1] != ' ' ||
        head.substr(0, indent).find_first_not_of(' ') != std::string_view::npos)
      continue;
    // Only the value that is kept can set `cut`; a repeated label changes nothing.
    if (!form.values[n]) {
      form.values[n] = std::string(head.substr(valueAt));
      form.cut = form.cut || !whole;
    }
    return;
  }
}

SavedForm ReadSavedFormQuietly(Session& s) {
  Runtime& io = s.io;
  io.BeginStep();
  // Below the steps, so that no handler is taken inside, and no error of
  // one is taken for the form's.
  FileChannels& files = io.Files();
  SavedForm form = EmptySavedForm(s.state);
  // No form yet is the common case at the first F1: told without an error.
  if (!files.PlainFileExists(s.state.FormFileName)) {
    io.CloseEverythingQuietly();
    return form;
  }
  try {
    io.CloseEverything();
    files.OpenForReading(s.state.FormFileName, kChannel);
    do {
      std::string head;
      const bool whole = files.ReadLineHead(kChannel, head, kLineKept);
      TakeFormLine(s.state, head, whole, form);
    } while (!files.EndOfData(kChannel));
    io.CloseEverything();
  } catch (const RunTimeError&) {
    io.CloseEverythingQuietly();
    return EmptySavedForm(s.state);
  }
  return form;
}

}  // namespace merivand
