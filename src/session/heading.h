// The heading every full screen starts with (the entry, about and main
// screens): the screen cleared, the title on row 2 and the date on row 3.
#pragma once

#include "session/session.h"

namespace merivand {

// No colour is set: title and date come out in the colour in force.
inline void ShowHeading(Session& s) {
  Runtime& io = s.io;
  io.ClearScreen();
  io.MoveCursor(2, s.state.TitleColumn);
  io.PrintLine(s.state.TitleText);
  io.MoveCursor(3, 3);
  io.PrintLine(s.state.TodayText);
}

}  // namespace merivand
