// The event mechanism with test handlers that log what runs, and keys
// delivered at chosen points, as the keyboard thread would.
#include "session/events.h"

#include <gtest/gtest.h>

#include <string>

#include "contracts/run_time_error.h"
#include "session/session.h"
#include "session/transfers.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

// Handlers are plain functions that receive only the Session, so the log, the keyboard and the
// number of extra presses reach them through these globals. The fixture's constructor sets all
// three again, so no test sees what an earlier one left.
std::string gLog;
Keyboard* gKeyboard = nullptr;
int gExtraF5Presses = 0;

// Delivers the extra presses before its own step, so they arrive while it is running. The count
// falls to zero on the first run; a second run therefore delivers nothing and the test ends.
void Handler5(Session& s) {
  gLog += "5(";
  while (gExtraF5Presses > 0) {
    --gExtraF5Presses;
    gKeyboard->Deliver(Fn(5));
  }
  s.io.SetColour(7, 0);  // a step
  gLog += "5)";
  ReturnFromHandler(s);
}

// Its SetColour is the point where the F5 just delivered is taken, so Handler5 runs whole between
// the two log entries: 3(, then 5(5), then 3).
void Handler3(Session& s) {
  gLog += "3(";
  gKeyboard->Deliver(Fn(5));
  s.io.SetColour(7, 0);  // 5 strikes here
  gLog += "3)";
  ReturnFromHandler(s);
}

void Handler9(Session& s) {
  gLog += "9(";
  s.io.SetColour(7, 0);
  gLog += "9)";
  ReturnFromHandler(s);
}

class EventTableTest : public ::testing::Test {
 protected:
  EventTableTest() : platform{p.display, p.keyboard, p.clock, *p.files, p.printer, true, p.Directory()} {
    gLog.clear();
    gKeyboard = &p.keyboard;
    gExtraF5Presses = 0;
    // Without the gate the SetColour calls would not be steps at which events are taken, and
    // without the interceptor below, keys would not reach the events.
    io.SetGate(&s.events);
    p.keyboard.SetInterceptor(&s.events);
  }
  // Runs before the members are destroyed. The session goes first and the keyboard in p last, so
  // the keyboard must let go of the events here.
  ~EventTableTest() override { p.keyboard.SetInterceptor(nullptr); }

  void Arm(int number, Handler handler) {
    s.events.EnableKeyEvent(number);
    s.events.SetKeyHandler(number, handler);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) io.SetColour(7, 0);
  }

  // The order of these members matters: platform refers to parts of p, io to platform and s to io.
  HeadlessProgram p;
  Platform platform;
  Runtime io{platform};
  Session s{io};
};

TEST_F(EventTableTest, SecondPressWhileRunningIsHeldOnceAndTakenAfterReturn) {
  Arm(5, Handler5);
  gExtraF5Presses = 3;  // pressed while its handler runs: held once, the rest dropped
  // The first step starts the handler, which delivers three more presses. One is held and runs
  // after the return, giving two runs in the log, not four.
  p.keyboard.Deliver(Fn(5));
  Steps(3);
  EXPECT_EQ(gLog, "5(5)5(5)");
  // Back on, with no handler left running: the next press is taken at once.
  gLog.clear();
  p.keyboard.Deliver(Fn(5));
  Steps(1);
  EXPECT_EQ(gLog, "5(5)");
}

TEST_F(EventTableTest, OtherKeysInterruptAHandlerAndReturnIntoIt) {
  Arm(3, Handler3);
  Arm(5, Handler5);
  p.keyboard.Deliver(Fn(3));
  Steps(1);
  EXPECT_EQ(gLog, "3(5(5)3)");
}

TEST_F(EventTableTest, PressesDuringLineInputAreTakenAfterEnterNewestFirst) {
  const struct {
    KeyPress first, second;
    const char* expected;
  } cases[] = {
      {Fn(9), Fn(5), "9(5(5)9)"},
      {Fn(5), Fn(9), "5(9(9)5)"},
  };
  for (const auto& c : cases) {
    gLog.clear();
    Arm(5, Handler5);
    Arm(9, Handler9);
    // The letters around the function keys show that those keys leave no trace in the typed line,
    // which is still ab. With F9 and then F5, the next step logs 9(, the whole of 5(5), and 9).
    p.Press({Key('a'), c.first, Key('b'), c.second, kEnter});
    const std::string typed = io.ReadLine(" ");
    EXPECT_EQ(typed, "ab");
    EXPECT_EQ(gLog, "") << "nothing is taken inside the line input";
    Steps(1);
    EXPECT_EQ(gLog, c.expected);
  }
}

TEST_F(EventTableTest, KeysBeforeArmingReachTheBuffer) {
  p.keyboard.Deliver(Fn(1));
  Arm(1, Handler5);
  Steps(2);
  EXPECT_EQ(gLog, "");
  // The length is given because the string begins with a NUL, at which the constructor from a
  // plain literal would stop.
  EXPECT_EQ(io.ReadKey(), std::string("\0;", 2));
}

TEST_F(EventTableTest, PressWithoutHandlerIsQueuedWhenTheHandlerIsSet) {
  s.events.EnableKeyEvent(5);
  p.keyboard.Deliver(Fn(5));
  Steps(2);
  // Setting the handler only queues the earlier press; the log stays empty until the next step.
  s.events.SetKeyHandler(5, Handler5);
  EXPECT_EQ(gLog, "");
  Steps(1);
  EXPECT_EQ(gLog, "5(5)");
}

TEST_F(EventTableTest, ResetDropsHeldPressesAndStopsIntercepting) {
  Arm(5, Handler5);
  // Holds the press through the two steps, so that Reset has something to drop.
  s.events.SetErrorHandler(ErrorHandlerState::Running);
  p.keyboard.Deliver(Fn(5));
  Steps(2);
  s.events.Reset();
  Arm(5, Handler5);
  Steps(2);
  EXPECT_EQ(gLog, "") << "the held press did not outlive the restart";
  s.events.Reset();
  p.keyboard.Deliver(Fn(5));
  EXPECT_EQ(io.ReadKey(), std::string("\0?", 2)) << "an event that is off lets its key through";
}

TEST_F(EventTableTest, EventsWaitWhileTheErrorHandlerRuns) {
  Arm(5, Handler5);
  s.events.SetErrorHandler(ErrorHandlerState::Running);
  p.keyboard.Deliver(Fn(5));
  Steps(3);
  EXPECT_EQ(gLog, "");
  s.events.SetErrorHandler(ErrorHandlerState::Waiting);
  Steps(1);
  EXPECT_EQ(gLog, "5(5)");
}

TEST_F(EventTableTest, ModifiersDoNotChangeTheKey) {
  Arm(5, Handler5);
  for (std::uint8_t mods : {ModShift, ModCtrl, ModAlt}) {
    gLog.clear();
    p.keyboard.Deliver(Fn(5, mods));
    Steps(1);
    EXPECT_EQ(gLog, "5(5)") << "mods " << int(mods);
  }
}

TEST_F(EventTableTest, InvalidEventNumbersAreError5) {
  // 26 and 29 lie between the accepted 25 and 31; the others lie outside on either side.
  // ADD_FAILURE is needed because a call that does not throw would skip the catch and pass
  // unnoticed.
  for (int number : {0, 26, 29, 32, -1}) {
    try {
      s.events.EnableKeyEvent(number);
      ADD_FAILURE() << number;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, 5) << number;
    }
    EXPECT_THROW(s.events.SetKeyHandler(number, Handler5), RunTimeError) << number;
  }
  EXPECT_NO_THROW(s.events.EnableKeyEvent(25));
  EXPECT_NO_THROW(s.events.EnableKeyEvent(31));
  Session without{io, /*hasF11F12=*/false};
  EXPECT_THROW(without.events.EnableKeyEvent(30), RunTimeError);
}

}  // namespace
}  // namespace merivand::testing
