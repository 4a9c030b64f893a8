#include "shell/about_screen.h"

#include <string>

#include "session/heading.h"
#include "session/transfers.h"

namespace merivand {

namespace {

const std::string kStars = std::string(" ").append(70, '*');
// The author from column 7, the program's date in columns 52 to 65.
constexpr const char* kCreditLine = "      The MeriVand developers                      December, 2026";
// The address with its label from column 37.
const std::string kContactLine = std::string(36, ' ') + "E-Mail: merivand@example.org";

}  // namespace

void ShowAbout(Session& s) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // 1.-3. The heading.
  ShowHeading(s);
  // 4. The text in green, from row 6.
  io.MoveCursor(6, 1);
  io.SetColour(2, 0);
  // 5. The about text between rows of stars.
  io.PrintLine(kStars);
  io.PrintLine("                              MeriVand");
  io.PrintLine(" ");
  io.PrintLine(kCreditLine);
  io.PrintLine(" ");
  io.PrintLine(kContactLine);
  io.PrintLine(" ");
  io.PrintLine("  Program Designed To Allow Drivers To Provide Important Information");
  io.PrintLine("After An Accident!");
  io.PrintLine(" ");
  io.PrintLine(kStars);
  // 6. The deadline on the steady clock: the time of day goes back to 0 at
  // midnight and steps with every change of the clock, and would move the end.
  const double AboutDeadline = io.ElapsedSeconds() + 10;
  // 7. The test follows each read.
  for (;;) {
    st.KeyText = io.ReadKey();
    const double left = AboutDeadline - io.ElapsedSeconds();
    if (left < 0) break;
    io.LoopJump(left + 0.01);
  }
  // 8. A fresh main screen.
  RestartProgram(s);
}

}  // namespace merivand
