#include "print/print_form.h"

#include <string>

#include "shell/cause_line.h"
#include "shell/transfers.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

}  // namespace

void PrintCarInfo(Session& s) {
  Runtime& io = s.io;
  const ModuleState& st = s.state;
  // 1.
  ArmErrorHandler(s, FileErrorHandler);
  // 2.
  io.BeginStep();
  const int FrameWidth = 60;
  const std::string rule(static_cast<std::size_t>(FrameWidth + 2), '-');
  // 3.
  io.CloseAllFiles();
  // 4.
  io.OpenForReading(st.FormFileName, kChannel);
  // 5.
  io.PrinterLine(" ");
  // 6.
  io.PrinterLine(rule);
  // 7.
  for (;;) {
    const std::string FormLine = io.ReadFileLine(kChannel);
    // One framed line is one step: no handler strikes inside it.
    io.BeginStep();
    PrinterChannel& printer = io.Printer();
    printer.Text(" ");
    printer.Text(FormLine);
    printer.Tab(FrameWidth + 3);
    printer.Line("|");
    if (io.EndOfData(kChannel)) break;
    io.BeginStep();
  }
  // 8. Closes the printer channel too; the next line opens it again.
  io.CloseAllFiles();
  // 9.-12.
  io.PrinterLine(" ");
  io.PrinterLine(rule);
  io.PrinterLine(" ");
  io.PrinterLine(" ");
  // 13.
  RestartProgram(s);
}

void FileErrorHandler(Session& s) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // 1.
  io.CloseAllFiles();
  // 2.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // 3.
  io.MoveCursor(st.MenuRow, 8);
  // 4.
  io.SetColour(10, 0);
  io.PrintText("Didn't Find File { ");
  // 5.
  io.SetColour(15, 0);
  io.PrintText(st.FormFileName);
  // 6.
  io.SetColour(10, 0);
  io.PrintLine(" }");
  // 7. What really went wrong stands below it for as long.
  ShowCauseLine(s);
  io.Pause(5);
  ClearCauseLine(s);
  // 8.
  st.KeyText = io.ReadKey();
  // 9.
  ResumeAtMainScreen(s);
}

}  // namespace merivand
