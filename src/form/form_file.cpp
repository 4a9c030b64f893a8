#include "form/form_file.h"

#include <string>

namespace merivand {

namespace {

constexpr int kChannel = 1;
constexpr const char* kLineEnd = "\r\n";

}  // namespace

void WriteFormFile(Session& s) {
  // The save is one step: no handler is taken half-way through the file.
  FileChannels& file = s.io.Files();
  const ModuleState& st = s.state;
  auto labelled = [&](int k, const std::string& rest) {
    file.AdvanceToColumn(kChannel, kLabelEnd + 1 - st.LabelLengths[static_cast<std::size_t>(k)]);
    file.Write(kChannel, st.FieldLabels[static_cast<std::size_t>(k)]);
    file.Write(kChannel, " ");
    file.Write(kChannel, rest);
    file.Write(kChannel, kLineEnd);
  };
  const std::string rule(28, '_');
  const std::string longRule(55, '_');
  // 1. Nothing else may be open.
  s.io.CloseEverything();
  // 2. Open the form file, replacing it.
  file.OpenForWriting(st.FormFileName, kChannel);
  // 3. Each label with its value.
  for (int n = 1; n <= st.EntryCount(); ++n) labelled(n, st.FieldValues[static_cast<std::size_t>(n)]);
  // 4. A blank line.
  file.Write(kChannel, std::string(" ") + kLineEnd);
  // 5. The ruled blanks for accident date, time and place.
  for (int k = st.EntryCount() + 1; k <= st.FieldCount; ++k) {
    labelled(k, rule);
    file.Write(kChannel, std::string(" ") + kLineEnd);
  }
  // 6. The closing rules.
  file.Write(kChannel, longRule + kLineEnd + " " + kLineEnd + longRule + kLineEnd + " " + kLineEnd);
  // 7. Close it: the form is whole on disk.
  s.io.CloseEverything();
}

}  // namespace merivand
