#include "platform/terminal/terminal_capabilities.h"

#include <string_view>

#include "platform/terminal/terminfo_keys.h"

// Last in the file: terminfo's header defines capability names such as
// `lines` and `columns` as macros.
#include <term.h>

namespace merivand {

namespace {

bool IsFamily(std::string_view name, std::string_view family) {
  return name == family || name.starts_with(std::string(family) + "-");
}

}  // namespace

TerminalCapabilities TerminalCapabilities::FromTerminfo(const char* term, bool utf8) {
  const std::string_view name = term != nullptr ? term : "";
  const bool console = name.starts_with("linux");
  const bool rxvt = name.starts_with("rxvt");
  // Their DECSCUSR 0 is a blinking block, or nothing: their own cursor is a steady block.
  const bool steadyBlockOwn = rxvt || IsFamily(name, "st") || IsFamily(name, "mlterm");
  // These understand SGR 90-97 and DECSCUSR whatever their terminfo entries say.
  const bool xtermLike = name.starts_with("xterm") || name.starts_with("tmux") || name.starts_with("screen") ||
                         steadyBlockOwn || IsFamily(name, "alacritty") || IsFamily(name, "foot");
  const bool known = cur_term != nullptr;

  TerminalCapabilities caps;
  caps.utf8 = utf8;
  const int colours = known ? tigetnum("colors") : (console || xtermLike ? 8 : 0);
  caps.colours = colours >= 16 ? colours : colours >= 8 ? 8 : 0;
  if (caps.colours == 8 && (console || xtermLike)) caps.colours = 16;
  caps.backColourErase = known ? tigetflag("bce") > 0 : console || xtermLike;
  const bool hasSs = !TerminfoString("Ss").empty();
  caps.mouse = !TerminfoString("kmous").empty() || !TerminfoString("XM").empty() || xtermLike;
  if (console) {
    caps.cursorStyle = CursorStyle::LinuxConsole;
  } else if (hasSs || xtermLike) {
    caps.cursorStyle = CursorStyle::Decscusr;
  } else {
    caps.cursorStyle = CursorStyle::None;
  }
  caps.keypadTransmit = TerminfoString("smkx");
  caps.keypadLocal = TerminfoString("rmkx");
  caps.whiteCursor = rxvt;
  caps.ownShapeGuess = steadyBlockOwn ? 2 : 0;
  return caps;
}

}  // namespace merivand
