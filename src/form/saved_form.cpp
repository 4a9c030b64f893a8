#include "form/saved_form.h"

#include "form/form_file.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

SavedForm EmptyForm(const ModuleState& st) {
  return SavedForm{std::vector<std::optional<std::string>>(static_cast<std::size_t>(st.EntryCount() + 1))};
}

}  // namespace

void TakeFormLine(const ModuleState& st, std::string_view line, SavedForm& form) {
  for (int k = 1; k <= st.EntryCount(); ++k) {
    const auto n = static_cast<std::size_t>(k);
    const std::string& label = st.FieldLabels[n];
    const auto indent = static_cast<std::size_t>(kLabelEnd - st.LabelLengths[n]);
    const std::size_t valueAt = static_cast<std::size_t>(kLabelEnd) + 1;
    if (line.size() < valueAt || line.substr(indent, label.size()) != label || line[valueAt - 1] != ' ' ||
        line.substr(0, indent).find_first_not_of(' ') != std::string_view::npos)
      continue;
    if (!form.values[n]) form.values[n] = std::string(line.substr(valueAt));
    return;
  }
}

SavedForm ReadSavedForm(Session& s) {
  Runtime& io = s.io;
  SavedForm form = EmptyForm(s.state);
  io.CloseAllFiles();
  io.OpenForReading(s.state.FormFileName, kChannel);
  for (;;) {
    const std::string line = io.ReadFileLine(kChannel);
    TakeFormLine(s.state, line, form);
    if (io.EndOfData(kChannel)) break;
    io.BeginStep();
  }
  io.CloseAllFiles();
  return form;
}

SavedForm ReadSavedFormQuietly(Session& s) {
  Runtime& io = s.io;
  io.BeginStep();
  // Below the steps, so that no handler is taken inside, and no error of
  // one is taken for the form's.
  FileChannels& files = io.Files();
  SavedForm form = EmptyForm(s.state);
  try {
    io.CloseEverything();
    files.OpenForReading(s.state.FormFileName, kChannel);
    do {
      TakeFormLine(s.state, files.ReadLine(kChannel), form);
    } while (!files.EndOfData(kChannel));
    io.CloseEverything();
  } catch (const RunTimeError&) {
    io.CloseEverythingQuietly();
    return EmptyForm(s.state);
  }
  return form;
}

}  // namespace merivand
