#include "platform/printer/printer_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace merivand {
namespace {

using namespace std::chrono_literals;

constexpr auto kLong = std::chrono::milliseconds(1h);

PrinterClock::rep CountOf(PrinterClock::time_point at) { return at.time_since_epoch().count(); }

// Every printer wait ends at the first of three: the time-out since the last
// progress, a cut-off (the end of the program), a stop (a signal).
TEST(PrinterDeadlineTest, EndsAtTheTimeOutTheCutOffOrTheStop) {
  const std::atomic<PrinterClock::rep> past{CountOf(PrinterClock::now() - 1s)};
  const std::atomic<PrinterClock::rep> later{CountOf(PrinterClock::now() + kLong + kLong)};
  const struct {
    const char* name;
    std::chrono::milliseconds timeout;
    StopCheck stop;
    const std::atomic<PrinterClock::rep>* cutOff;
    bool over;
  } cases[] = {
      {"time-out to come", kLong, nullptr, nullptr, false},
      {"no time-out", 0ms, nullptr, nullptr, true},
      {"a stop asked for", kLong, [] { return true; }, nullptr, true},
      {"no stop asked for", kLong, [] { return false; }, nullptr, false},
      {"cut off already", kLong, nullptr, &past, true},
      {"a cut-off after the time-out", kLong, nullptr, &later, false},
  };
  for (const auto& c : cases) {
    const PrinterDeadline deadline(c.timeout, c.stop, c.cutOff);
    EXPECT_EQ(deadline.Passed(), c.over) << c.name;
    // A wait goes on in slices no longer than asked, so that a stop is seen.
    EXPECT_EQ(deadline.SliceMilliseconds(20), c.over ? 0 : 20) << c.name;
    if (c.over) {
      EXPECT_FALSE(deadline.Sleep()) << c.name;
    }
  }
}

TEST(PrinterDeadlineTest, DueAtTheEarlierOfTheTimeOutAndTheCutOff) {
  const auto before = PrinterClock::now();
  const std::atomic<PrinterClock::rep> cutOff{CountOf(before + 1s)};
  EXPECT_EQ(PrinterDeadline(kLong, nullptr, &cutOff).Due(), before + 1s);
  const PrinterDeadline uncut(1s);
  EXPECT_GE(uncut.Due(), before + 1s);
  EXPECT_LE(uncut.Due(), PrinterClock::now() + 1s);
}

// Progress gives the whole time-out again; a stop ends the wait whatever is left.
TEST(PrinterDeadlineTest, ProgressRenewsTheTimeOut) {
  bool stopped = false;
  PrinterDeadline deadline(kLong, [&stopped] { return stopped; });
  const auto first = deadline.Due();
  deadline.Renew();
  EXPECT_GE(deadline.Due(), first);
  EXPECT_FALSE(deadline.Passed());
  stopped = true;
  EXPECT_TRUE(deadline.Passed());
  EXPECT_FALSE(deadline.Sleep());
}

}  // namespace
}  // namespace merivand
