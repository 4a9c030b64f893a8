#include "shell/quit.h"

#include "session/transfers.h"

namespace merivand {

void QuitProgram(Session& s) {
  // 1. Light grey on black.
  s.io.SetColour(7, 0);
  // 2. Clear the screen.
  s.io.ClearScreen();
  // 3. End with code 0.
  EndProgram(s);
}

}  // namespace merivand
