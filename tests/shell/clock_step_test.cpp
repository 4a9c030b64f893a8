// Waits measured in seconds end on time when the time of day steps meanwhile
// (the autumn change of summer time, a clock set by hand).
#include <gtest/gtest.h>

#include <string>

#include "support/headless.h"

namespace merivand::testing {
namespace {

TEST(ClockStep, WaitsEndOnTimeWhateverTheTimeOfDayDoes) {
  struct Case {
    const char* name;
    KeyPress key;    // what starts the wait on the main screen
    double seconds;  // how long it lasts
    int row;         // where it shows, and what
    int col;
    std::string shown;
  };
  const Case cases[] = {
      {"five-second missing-file message", Fn(3), 5, 22, 8, "Didn't Find File"},
      {"about screen", Fn(11), 10, 7, 31, "MeriVand"},
  };
  for (const Case& c : cases) {
    for (const double step : {-3600.0, 3600.0}) {
      SCOPED_TRACE(std::string(c.name) + ", clock stepped by " + std::to_string(step) + " s");
      HeadlessProgram during;
      during.clock.Set(2026, 10, 25, 2, 59, 59);
      during.Press(c.key).StepClockAfter(1, step).Wait(c.seconds - 1.2);
      during.Run();
      EXPECT_EQ(during.Text(c.row, c.col, static_cast<int>(c.shown.size())), c.shown) << "ended early";

      HeadlessProgram after;
      after.clock.Set(2026, 10, 25, 2, 59, 59);
      after.Press(c.key).StepClockAfter(1, step).Wait(c.seconds - 0.8);
      after.Run();
      EXPECT_EQ(after.Text(22, 3, 22), "F1 > Created Car Info.") << "still waiting";
    }
  }
}

}  // namespace
}  // namespace merivand::testing
