// What differs between terminals, as far as the program draws and reads:
// colours, the cursor's shape and colour, the keypad, the mouse. Read from
// terminfo and the TERM name, beside the terminfo keys.
#pragma once

#include <optional>
#include <string>

namespace merivand {

struct TerminalCapabilities {
  // 0: no colour at all; 8: foregrounds 8-15 drawn as bold 0-7; 16 or more: 8-15 as SGR 90-97.
  int colours = 16;
  enum class CursorStyle { None, Decscusr, LinuxConsole } cursorStyle = CursorStyle::Decscusr;
  // The locale is UTF-8: code page 437 as Unicode; otherwise ASCII stand-ins.
  bool utf8 = true;
  // Erasing fills with the current background; otherwise blanks are written as spaces.
  bool backColourErase = true;
  // terminfo's smkx and rmkx: while the keypad transmits, the terminal sends
  // the key strings its entry lists.
  std::string keypadTransmit;
  std::string keypadLocal;
  // The terminal's own cursor colour vanishes on the black screen (rxvt's
  // default scheme draws it in the text colour, black): white for the run.
  bool whiteCursor = false;
  // DECSCUSR n that gives back the terminal's own cursor when it did not
  // report one: 0, its default, where that is what 0 means.
  int ownShapeGuess = 0;

  // What the terminal reported at start (terminal_report_reader.h): its DECSCUSR
  // shape, and its cursor colour as an OSC 12 colour text.
  std::optional<int> shapeAtStart;
  std::string cursorColourAtStart;
  // The terminal reports mouse buttons: the shown key bar answers clicks.
  bool mouse = false;

  // From terminfo (after setupterm) and the TERM name; the name alone when no terminal is set up.
  static TerminalCapabilities FromTerminfo(const char* term, bool utf8);
};

}  // namespace merivand
