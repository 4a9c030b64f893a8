#include "shell/main_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "form/entry_screen.h"
#include "print/eject_page.h"
#include "print/print_form.h"
#include "print/qr_card.h"
#include "session/cause_line.h"
#include "session/heading.h"
#include "shell/about_screen.h"
#include "shell/quit.h"

namespace merivand {

namespace {

// Where the clock stands: "hh:mm:ss" from row 3, column 60.
constexpr int kClockRow = 3;
constexpr int kClockColumn = 60;
// How long the printer's notice stands on row 23.
constexpr double kNoticeSeconds = 5;

// The shown time rounds to the nearest second, so it changes at each half
// second: how long until the next change. The seconds are never negative,
// so the whole ones are the truncation: std::floor would be a call into the
// maths library, whose code it alone would keep resident.
double SecondsUntilClockChanges(double secondsSinceMidnight) {
  const double next = static_cast<double>(static_cast<std::int64_t>(secondsSinceMidnight + 0.5)) + 0.5;
  return next - secondsSinceMidnight + 0.001;
}

// The same from the clock's time now, below the steps.
double SecondsUntilClockChanges(Session& s) {
  return SecondsUntilClockChanges(static_cast<double>(s.io.Machine().clock.Now().microsOfDay) / 1e6);
}

// The printer's word on the last print-out stands on row 23 for a while,
// from the idle loop's pass that finds it; nothing waits for it. `until`:
// when the shown one goes (negative: none shown). Gives how long the loop
// may sleep: `wait`, or less where the notice goes before.
double KeepPrinterNotice(Session& s, double& until, double wait) {
  Runtime& io = s.io;
  if (const std::string notice = io.Printer().TakeNotice(); !notice.empty()) {
    ShowNoticeLine(s, notice);
    until = io.MonotonicSeconds() + kNoticeSeconds;
  }
  if (until < 0) return wait;
  const double left = until - io.MonotonicSeconds();
  if (left > 0) return std::min(wait, left);
  ShowNoticeLine(s, {});
  until = -1;
  return wait;
}

}  // namespace

void ShowMainScreen(Session& s) {
  Runtime& io = s.io;
  const ModuleState& st = s.state;
  // 1.-3. The heading.
  ShowHeading(s);
  // 4. The text in green, from row 6.
  io.MoveCursor(6, 1);
  io.SetColour(2, 0);
  // 5. What the program is for.
  io.PrintLine("   This Program Helps Drivers Provide Needed Information Who Have");
  io.PrintLine("Been Involved In An Accident.  Often We Don't Think Clearly After");
  io.PrintLine(" An Accident -So Placing This Form In Your Vehicle Speeds Up");
  io.PrintLine(" Time Involved In An Accident And Provides Accurated Information");
  io.PrintLine("");
  // 6. Blank the menu row.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // 7. The key bar in white.
  io.MoveCursor(st.MenuRow, 3);
  io.SetColour(15, 0);
  // 8. A click on a label of the bar works as its key.
  io.PrintText("F1 > Created Car Info.");
  io.TabToColumn(28);
  io.PrintText("F3 > Print Car Info.");
  io.TabToColumn(51);
  io.PrintText("F5 > Eject");
  io.TabToColumn(66);
  io.PrintLine("F9 > Quit");
  io.OfferKeyBarToMouse(st.MenuRow);
  // 9. Arm the function keys.
  EventTable& events = s.events;
  events.EnableKeyEvent(1);
  events.SetKeyHandler(1, CreateCarInfo);
  events.EnableKeyEvent(3);
  events.SetKeyHandler(3, PrintCarInfo);
  events.EnableKeyEvent(5);
  events.SetKeyHandler(5, EjectPage);
  events.EnableKeyEvent(7);
  events.SetKeyHandler(7, PrintQrCard);
  events.EnableKeyEvent(9);
  events.SetKeyHandler(9, QuitProgram);
  events.EnableKeyEvent(30);
  events.SetKeyHandler(30, ShowAbout);
  // 10. Wait for them.
  IdleLoop(s);
}

double KeepClockGoing(Session& s) {
  CellScreen& screen = s.io.Screen();
  // Only where a clock stands: "hh:mm:ss".
  const std::string_view shown = screen.RowText(kClockRow).substr(kClockColumn - 1, 8);
  const bool clock = shown.size() == 8 && shown[2] == ':' && shown[5] == ':' &&
                     std::all_of(shown.begin(), shown.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
  if (clock) {
    const CellScreen::Pen pen = screen.SavePen();
    screen.SetAttribute(screen.At(kClockRow, kClockColumn).attr);
    screen.MoveCursor(kClockRow, kClockColumn);
    screen.PutChars(s.io.TimeOfDayText());
    screen.RestorePen(pen);
  }
  return SecondsUntilClockChanges(s);
}

void IdleLoop(Session& s) {
  Runtime& io = s.io;
  // When the printer's notice goes; none is shown yet.
  double noticeUntil = -1;
  for (;;) {
    // 1. Whatever was read is dropped.
    s.state.KeyText = io.ReadKey();
    // 2. The clock's place.
    io.MoveCursor(kClockRow, kClockColumn);
    // 3. The time of day.
    io.PrintLine(io.TimeText());
    // Closing jump: sleep until a key, an event, the next change of the
    // clock, or the end of the printer's notice, which comes and goes beside
    // the steps as the sleep does.
    io.LoopJump(KeepPrinterNotice(s, noticeUntil, SecondsUntilClockChanges(s)));
  }
}

}  // namespace merivand
