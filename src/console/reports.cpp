#include "console/reports.h"

#include <cstdio>

namespace merivand {

namespace {

// A short pause before the prompt takes a key, so a key already on its way
// does not dismiss the report unseen.
constexpr double kPromptPauseSeconds = 0.5;

// All channels closed; unless input or output is redirected, the prompt and
// one key.
void CloseAndPrompt(Runtime& io) {
  io.CloseEverythingQuietly();
  // A report is a screen of its own, also where the key bar still shows
  // below it: the mouse selects the report's text again.
  io.Screen().WithdrawKeyBar();
  if (!io.Machine().interactive) return;
  CellScreen& screen = io.Screen();
  Keyboard& keyboard = io.Machine().keyboard;
  screen.LineEnd();
  screen.PrintText("Press any key to return to system");
  io.Flush();
  const double until = io.MonotonicSeconds() + kPromptPauseSeconds;
  for (double left = kPromptPauseSeconds; left > 0; left = until - io.MonotonicSeconds()) {
    if (keyboard.Stop() != StopReason::None) break;
    keyboard.Wait(left, keyboard.Presses());
  }
  keyboard.DiscardPending();
  io.WaitForAnyPress();
  keyboard.DiscardPending();
  screen.LineEnd();
  io.Flush();
}

}  // namespace

std::string ErrorReportLine(const RunTimeError& error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", error.address.segment, error.address.offset);
  return std::string(ErrorMessage(error.number)) + " in " + "line " + "No line number in " + "module " + "MERIVAND" +
         " at address " + address;
}

void ShowErrorReport(Runtime& io, const RunTimeError& error) {
  CellScreen& screen = io.Screen();
  screen.HideCursor();
  screen.LineEnd();
  screen.PrintText(ErrorReportLine(error));
  screen.LineEnd();
  io.Flush();
  CloseAndPrompt(io);
}

void ShowBreakReport(Runtime& io) {
  CellScreen& screen = io.Screen();
  screen.PrintText("*Break*");
  io.Flush();
  CloseAndPrompt(io);
}

}  // namespace merivand
