#include "platform/terminal/terminal_handover.h"

#include "platform/terminal/ansi_writer.h"

namespace merivand {

using Style = TerminalCapabilities::CursorStyle;

namespace {
// Half way between black and white.
constexpr const char* kGreyCursor = "rgb:80/80/80";
}  // namespace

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
    // not, nor does it say its colour): the colour it reported is set back
    // where there is one; else a grey that shows on a light background and
    // a dark one alike, then the reset for the terminals that obey it.
    if (caps.cursorColourAtStart.empty()) {
      w.CursorColour(kGreyCursor);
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
