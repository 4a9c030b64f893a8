#include "platform/terminal/terminal_handover.h"

#include "platform/terminal/ansi_writer.h"

namespace merivand {

using Style = TerminalCapabilities::CursorStyle;

void AppendTakeOver(const TerminalCapabilities& caps, std::string& out) {
  AnsiWriter w(out);
  w.Text(caps.keypadTransmit);
  w.BracketedPaste(true);
  if (caps.whiteCursor) w.CursorColour("white");
}

void AppendHandBack(const TerminalCapabilities& caps, bool shapeChanged, std::string& out) {
  AnsiWriter w(out);
  w.Text(caps.keypadLocal);
  w.BracketedPaste(false);
  if (caps.whiteCursor) {
    // Not every terminal that takes a cursor colour resets it (urxvt does
    // not): the colour it reported is set back where there is one.
    if (caps.cursorColourAtStart.empty()) {
      w.ResetCursorColour();
    } else {
      w.CursorColour(caps.cursorColourAtStart);
    }
  }
  if (!shapeChanged) return;
  if (caps.cursorStyle == Style::Decscusr) w.CursorStyle(caps.shapeAtStart.value_or(caps.ownShapeGuess));
  if (caps.cursorStyle == Style::LinuxConsole) w.LinuxCursor(0);
}

}  // namespace merivand
