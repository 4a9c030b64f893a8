#include "print/print_form.h"

#include <string>

#include "session/cause_line.h"
#include "session/transfers.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;
// More than a printer line, so that a first piece that does not end its line
// tells that the line is longer than the rest of the printer's.
constexpr std::size_t kPiece = 4096;

}  // namespace

void PrintCarInfo(Session& s) {
  Runtime& io = s.io;
  const ModuleState& st = s.state;
  // 1. Every error from here on goes to the file-error handler.
  ArmErrorHandler(s, FileErrorHandler);
  // 2. The frame's width and its rule; the job of its page is named after
  // the form file.
  io.BeginStep();
  io.Printer().NamePage(st.FormFileName);
  const int FrameWidth = 60;
  const std::string rule(static_cast<std::size_t>(FrameWidth + 2), '-');
  // 3. Nothing else may be open.
  io.CloseAllFiles();
  // 4. Open the form file.
  io.OpenForReading(st.FormFileName, kChannel);
  // 5. A blank line.
  io.PrinterLine(" ");
  // 6. The top rule.
  io.PrinterLine(rule);
  // 7. Each form line inside the frame, to the end of its data.
  for (;;) {
    // The line in pieces, so that a line of any length costs the memory of a
    // short one; the printer's bytes are those of the whole line.
    std::string FormLine;
    bool lineEnded = io.ReadFileLinePart(kChannel, FormLine, kPiece);
    // One framed line is one step: no handler strikes inside it.
    io.BeginStep();
    PrinterChannel& printer = io.Printer();
    printer.Text(" ");
    printer.TextBegin(FormLine, !lineEnded);
    while (!lineEnded) {
      FormLine.clear();
      lineEnded = io.Files().ReadLinePart(kChannel, FormLine, kPiece);
      printer.TextMore(FormLine);
    }
    printer.Tab(FrameWidth + 3);
    printer.Line("|");
    if (io.EndOfData(kChannel)) break;
    io.BeginStep();
  }
  // 8. Closes the printer channel too; the next line opens it again.
  io.CloseAllFiles();
  // 9.-12. The bottom rule between blank lines.
  io.PrinterLine(" ");
  io.PrinterLine(rule);
  io.PrinterLine(" ");
  io.PrinterLine(" ");
  // 13. A fresh main screen.
  RestartProgram(s);
}

void FileErrorHandler(Session& s) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // 1. Close everything.
  io.CloseAllFiles();
  // 2. Blank the menu row.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // 3. Where the message goes.
  io.MoveCursor(st.MenuRow, 8);
  // 4. The message in light green,
  io.SetColour(10, 0);
  io.PrintText("Didn't Find File { ");
  // 5. the file name in white,
  io.SetColour(15, 0);
  io.PrintText(st.FormFileName);
  // 6. and its end.
  io.SetColour(10, 0);
  io.PrintLine(" }");
  // 7. What really went wrong stands below it for as long.
  const CoveredRow covered = ShowCauseLine(s);
  io.Pause(5);
  ClearCauseLine(s, covered);
  // 8. The key that ended the pause is dropped.
  st.KeyText = io.ReadKey();
  // 9. Back to the main screen, state kept.
  ResumeAtMainScreen(s);
}

}  // namespace merivand
