#include "shell/quit.h"

#include "shell/transfers.h"

namespace merivand {

void QuitProgram(Session& s) {
  // 1.
  s.io.SetColour(7, 0);
  // 2.
  s.io.ClearScreen();
  // 3.
  EndProgram(s);
}

}  // namespace merivand
