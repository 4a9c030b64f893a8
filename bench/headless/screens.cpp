/*
 * Each grid comes from a separate program run on a fresh fake machine, ended by an exception
 * thrown out of the waiter; the set is taken once and then shared.
 */
#include "headless/screens.h"

#include <functional>

#include "contracts/keys.h"
#include "shell/program.h"
#include "support/fakes.h"

namespace merivand::bench {

using testing::CallbackWaiter;
using testing::FakeMachine;
using testing::RunOver;

namespace {

// Runs the program until its `stopAt`-th wait; `onWait` acts at the earlier ones.
CellScreen Capture(int stopAt, const std::function<void(FakeMachine&)>& onWait) {
  FakeMachine m;
  CallbackWaiter waiter([&](Keyboard&, int wait) {
    // Waits count from 0 and the stop is tested first: with stopAt 0 onWait never runs, with 1 it
    // runs once, at wait 0, and the grid kept is the last one presented before wait 1.
    if (wait == stopAt) throw RunOver{};
    onWait(m);
  });
  m.keyboard.SetWaiter(&waiter);
  try {
    RunProgram(m.platform);
  } catch (const RunOver&) {
  }
  return m.display.shown;
}

ProgramScreens Take() {
  ProgramScreens s;
  s.main = Capture(0, [](FakeMachine&) {});
  s.mainLater = Capture(1, [](FakeMachine& m) { m.clock.Advance(1.0); });
  s.entry = Capture(1, [](FakeMachine& m) { m.keyboard.Deliver(KeyPress::Function(1)); });
  return s;
}

}  // namespace

const ProgramScreens& Screens() {
  // The first call pays for all three runs, so call this before a timed loop, not inside it.
  static const ProgramScreens screens = Take();
  return screens;
}

}  // namespace merivand::bench
