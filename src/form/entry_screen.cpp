#include "form/entry_screen.h"

#include <string>

#include "contracts/run_time_error.h"
#include "form/form_file.h"
#include "form/saved_form.h"
#include "session/cause_line.h"
#include "session/heading.h"
#include "session/transfers.h"

namespace merivand {

namespace {

constexpr const char* kConfirmPrompt = "<<  You Wish To Save This Data    Y / N   >>";

// The upper-case form turns only the letters a to z into capitals.
std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// WriteFormFile. When it fails, whatever handler is armed, the typed values
// stay: row 22 names the error and the file for five seconds (or until a
// key), row 23 says why, and the caller asks again.
bool Saved(Session& s) {
  try {
    WriteFormFile(s);
    return true;
  } catch (const RunTimeError& error) {
    s.lastError = error.number;
    s.lastCause = error.cause;
  }
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // Blank the menu row.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // The error's own message in white, the file name in light green.
  io.MoveCursor(st.MenuRow, 8);
  io.SetColour(15, 0);
  io.PrintText(std::string(ErrorMessage(s.lastError)) + ": ");
  io.SetColour(10, 0);
  io.PrintText(st.FormFileName);
  io.SetColour(15, 0);
  // Why it failed stands below it for as long.
  const CoveredRow covered = ShowCauseLine(s);
  io.Pause(5);
  ClearCauseLine(s, covered);
  // The key that ended the pause is dropped.
  st.KeyText = io.ReadKey();
  return false;
}

}  // namespace

void CreateCarInfo(Session& s) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // Up brings back the value saved for the field being typed.
  const SavedForm saved = ReadSavedFormQuietly(s);
  // 1.-3. The heading.
  ShowHeading(s);
  // 4. The labels in green, from row 6.
  io.MoveCursor(6, 1);
  io.SetColour(2, 0);
  // 5. The twelve labels, one a line.
  for (int i = 1; i <= st.EntryCount(); ++i) io.PrintLine(st.FieldLabels[static_cast<std::size_t>(i)]);
  // 6. Back to row 6, values in white.
  io.MoveCursor(6, 1);
  io.SetColour(15, 0);
  // 7. Each value after its label, on the row where the cursor now is: a
  // long entry pushes the later ones down.
  for (int i = 1; i <= st.EntryCount(); ++i) {
    const auto n = static_cast<std::size_t>(i);
    io.MoveCursor(io.CursorRow(), st.LabelLengths[n] + 1);
    st.FieldValues[n] = io.ReadLine(" ", saved.values[n].value_or(""));
  }
  // 8.-13. Until the form is saved or declined: a failed save keeps the
  // values and asks again.
  do {
    // 8. Blank the menu row.
    io.MoveCursor(st.MenuRow, 1);
    io.PrintLine(st.BlankBar);
    // 9. The save question in light green.
    io.MoveCursor(st.MenuRow, 26);
    io.SetColour(10, 0);
    io.PrintLine(kConfirmPrompt);
    // 10. Only y, Y, n and N count; every other key is read and dropped.
    for (;;) {
      st.KeyText = io.ReadKey();
      if (UpperCase(st.KeyText) == "N") RestartProgram(s);
      if (UpperCase(st.KeyText) == "Y") break;
      io.LoopJump(-1);
    }
    // 11. Blank the menu row again.
    io.MoveCursor(st.MenuRow, 1);
    io.PrintLine(st.BlankBar);
    // 12. Where the save message goes, in white.
    io.MoveCursor(st.MenuRow, 8);
    io.SetColour(15, 0);
    // 13. Save the form file.
    io.BeginStep();
  } while (!Saved(s));
  // 14. Blank the menu row.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // 15. Name the saved file.
  io.MoveCursor(st.MenuRow, 8);
  io.PrintText("Data Saved In File [ ");
  io.SetColour(10, 0);
  io.PrintText(st.FormFileName);
  io.SetColour(15, 0);
  io.PrintLine(" ]");
  // 16. Let it stand for five seconds.
  io.Pause(5);
  // 17. The key that ended the pause is dropped.
  st.KeyText = io.ReadKey();
  // 18. A fresh main screen.
  RestartProgram(s);
}

}  // namespace merivand
