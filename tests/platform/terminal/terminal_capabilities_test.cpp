/*
 * Checks what TerminalCapabilities::FromTerminfo concludes about a terminal, first from its name
 * with no terminfo entry loaded, then with the entry that setupterm has made current. Both tests
 * walk a table of terminal names and compare the returned fields with the row. The second test
 * stands below a late include of term.h, so that its macros cannot touch the code above.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <string>

namespace merivand {
namespace {

using Style = TerminalCapabilities::CursorStyle;

TEST(TerminalCapabilitiesTest, FromTheNameAlone) {
  struct Case {
    const char* term;
    int colours;
    Style style;
    bool bce;
  };
  // Without an entry the 256 in a name counts for nothing, so both 256color names expect 16
  // colours. "stterm" shows that beginning with "st" is not enough to be taken for st, and a null
  // name must give the plainest result.
  const Case cases[] = {
      {"xterm", 16, Style::Decscusr, true},     {"tmux-256color", 16, Style::Decscusr, true},
      {"linux", 16, Style::LinuxConsole, true}, {"vt220", 0, Style::None, false},
      {"mlterm", 16, Style::Decscusr, true},    {"st-256color", 16, Style::Decscusr, true},
      {"stterm", 0, Style::None, false},        {nullptr, 0, Style::None, false},
  };
  for (const Case& c : cases) {
    const TerminalCapabilities caps = TerminalCapabilities::FromTerminfo(c.term, false);
    const std::string name = c.term != nullptr ? c.term : "(none)";
    EXPECT_EQ(caps.colours, c.colours) << name;
    EXPECT_EQ(caps.cursorStyle, c.style) << name;
    EXPECT_EQ(caps.backColourErase, c.bce) << name;
    EXPECT_FALSE(caps.utf8);
  }
}

}  // namespace
}  // namespace merivand

// Last: terminfo's header defines capability names as macros.
#include <term.h>

namespace merivand {
namespace {

TEST(TerminalCapabilitiesTest, FromTerminfo) {
  struct Case {
    const char* term;
    int colours;
    Style style;
    bool bce;
    const char* keypadLocal;
    bool whiteCursor = false;
    int ownShapeGuess = 0;
  };
  const Case cases[] = {
      {"xterm-256color", 256, Style::Decscusr, true, "\x1b[?1l\x1b>"},
      {"linux", 16, Style::LinuxConsole, true, ""},
      {"vt220", 0, Style::None, false, ""},
      {"dumb", 0, Style::None, false, ""},
      // Eight colours in terminfo: the bright half as bold.
      {"ansi", 8, Style::None, false, ""},
      // These obey SGR 90-97 and DECSCUSR whatever their entries say.
      {"mlterm", 16, Style::Decscusr, true, "\x1b[?1l\x1b>", false, 2},
      {"st-256color", 256, Style::Decscusr, true, "\x1b[?1l\x1b>", false, 2},
      {"rxvt-unicode-256color", 256, Style::Decscusr, true, "\x1b>", true, 2},
  };
  for (const Case& c : cases) {
    int error = 0;
    // With an error pointer setupterm returns on failure instead of ending the process, so a
    // missing entry fails its own row and the loop goes on.
    if (setupterm(c.term, 1, &error) != 0) {
      ADD_FAILURE() << "no terminfo entry for " << c.term << " (Debian: ncurses-term)";
      continue;
    }
    const TerminalCapabilities caps = TerminalCapabilities::FromTerminfo(c.term, true);
    // set_curterm returns the entry that was current and del_curterm frees it, so the next row
    // starts with none loaded.
    del_curterm(set_curterm(nullptr));
    EXPECT_EQ(caps.colours, c.colours) << c.term;
    EXPECT_EQ(caps.cursorStyle, c.style) << c.term;
    EXPECT_EQ(caps.backColourErase, c.bce) << c.term;
    EXPECT_EQ(caps.keypadLocal, c.keypadLocal) << c.term;
    EXPECT_EQ(caps.keypadTransmit.empty(), caps.keypadLocal.empty()) << c.term;
    EXPECT_EQ(caps.whiteCursor, c.whiteCursor) << c.term;
    EXPECT_EQ(caps.ownShapeGuess, c.ownShapeGuess) << c.term;
  }
}

}  // namespace
}  // namespace merivand
