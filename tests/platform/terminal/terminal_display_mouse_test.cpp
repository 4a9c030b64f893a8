// Mouse reporting in the renderer's output: on while a key bar is shown,
// off as soon as something else covers it, and off on the way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/mouse_report.h"
#include "platform/terminal/terminal_display.h"

namespace merivand {
namespace {

const std::string kOn(MouseReportingSwitch(true));
const std::string kOff(MouseReportingSwitch(false));

// Collects every byte the display writes. The writer appends to out, which is constructed after
// display, so the first write has to wait for Start in the constructor body.
struct Recorder {
  TerminalDisplay display;
  std::string out;
  explicit Recorder(bool mouse) : display([this](std::string_view bytes) { out += bytes; }, Caps(mouse)) {
    display.Start(25, 80);
  }
  static TerminalCapabilities Caps(bool mouse) {
    TerminalCapabilities caps;
    caps.mouse = mouse;
    return caps;
  }
  // What one frame sent.
  std::string Frame(const CellScreen& screen) {
    // Drops what was recorded earlier, such as the painting done by Start, so that only this
    // Present is searched.
    out.clear();
    display.Present(screen);
    return out;
  }
};

bool Has(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

// The row offered as the key bar is the row the text was just printed on.
void DrawKeyBar(CellScreen& screen) {
  screen.MoveCursor(22, 51);
  screen.PrintText("F5 > Eject");
  screen.OfferKeyBar(22);
}

// One display goes through all the steps, so each expectation depends on the state the frame
// before it left behind.
TEST(TerminalDisplayMouse, OnWhileTheKeyBarIsShown) {
  Recorder r(true);
  CellScreen screen;
  EXPECT_FALSE(Has(r.Frame(screen), kOn)) << "nothing to click yet";
  DrawKeyBar(screen);
  EXPECT_TRUE(Has(r.Frame(screen), kOn));
  screen.MoveCursor(3, 60);
  screen.PrintText("14:05:10");
  // "?1000" occurs in both the on and the off sequence, so its absence proves that neither was
  // sent.
  EXPECT_FALSE(Has(r.Frame(screen), "?1000")) << "sent once, not with every frame";
  r.display.RequestRedraw();
  EXPECT_TRUE(Has(r.Frame(screen), kOn)) << "after a continue the way out had switched it off";
  r.display.Resize(20, 80);
  EXPECT_TRUE(Has(r.Frame(screen), kOff)) << "a notice instead of the screen: nothing to click";
  r.display.Resize(25, 80);
  EXPECT_TRUE(Has(r.Frame(screen), kOn));
  screen.Clear();
  EXPECT_TRUE(Has(r.Frame(screen), kOff)) << "the next screen covers the bar";
  EXPECT_FALSE(Has(r.Frame(screen), "?1000"));
}

TEST(TerminalDisplayMouse, NeverWhereTheTerminalReportsNoMouse) {
  Recorder r(false);
  CellScreen screen;
  DrawKeyBar(screen);
  // "?100" begins both mode numbers, 1000 and 1006, in either direction, so this one search covers
  // every part of the switch.
  EXPECT_FALSE(Has(r.Frame(screen), "?100"));
  EXPECT_FALSE(Has(r.display.RestoreSequence(screen), "?100"));
}

TEST(TerminalDisplayMouse, TheWayOutSwitchesItOff) {
  Recorder r(true);
  CellScreen screen;
  DrawKeyBar(screen);
  r.Frame(screen);
  // The frame above switched reporting on, so there is something to take back here.
  EXPECT_TRUE(Has(r.display.RestoreSequence(screen), kOff));
  screen.Clear();
  // No frame was presented after the Clear, so the terminal still has reporting on although the
  // grid no longer offers a bar.
  EXPECT_TRUE(Has(r.display.RestoreSequence(screen), kOff)) << "whatever the screen shows";
}

TEST(TerminalDisplayMouse, FromTheNameAlone) {
  // No entry is loaded in this test, so the answers come from the names.
  EXPECT_TRUE(TerminalCapabilities::FromTerminfo("xterm", true).mouse);
  EXPECT_TRUE(TerminalCapabilities::FromTerminfo("tmux-256color", true).mouse);
  EXPECT_FALSE(TerminalCapabilities::FromTerminfo("vt220", true).mouse);
  EXPECT_FALSE(TerminalCapabilities::FromTerminfo(nullptr, true).mouse);
}

}  // namespace
}  // namespace merivand

// Last: terminfo's header defines capability names as macros.
#include <term.h>

namespace merivand {
namespace {

TEST(TerminalDisplayMouse, FromTerminfo) {
  struct Case {
    const char* term;
    bool mouse;
  };
  // kmous or XM says the terminal reports the mouse; st and mlterm set names of their own.
  for (const Case c : {Case{"xterm-256color", true}, Case{"st-256color", true}, Case{"mlterm", true},
                       Case{"alacritty", true}, Case{"linux", true}, Case{"vt220", false}, Case{"dumb", false}}) {
    int error = 0;
    if (setupterm(c.term, 1, &error) != 0) {
      ADD_FAILURE() << "no terminfo entry for " << c.term;
      continue;
    }
    const bool mouse = TerminalCapabilities::FromTerminfo(c.term, true).mouse;
    // Frees the entry before the next row loads its own; the result was copied into a bool first.
    del_curterm(set_curterm(nullptr));
    EXPECT_EQ(mouse, c.mouse) << c.term;
  }
}

}  // namespace
}  // namespace merivand
