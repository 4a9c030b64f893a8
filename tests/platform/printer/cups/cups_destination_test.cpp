#include "platform/printer/cups/cups_destination.h"

#include <gtest/gtest.h>

#include <string>

namespace merivand {
namespace {

TEST(CupsDestinationTest, SplitsTheQueueFromItsInstance) {
  const struct {
    std::string name;
    DestinationName split;
  } cases[] = {
      {"office", {"office", ""}}, {"office/duplex", {"office", "duplex"}}, {"office/", {"office", ""}}, {"", {"", ""}},
      {"a/b/c", {"a", "b/c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDestinationName(c.name), c.split) << c.name;
}

// What the user saved goes with the job; what the scheduler reports of the
// queue's state does not.
TEST(CupsDestinationTest, SendsOnlySavedOptions) {
  for (const char* saved : {"media", "sides", "print-quality", "number-up", "job-sheets", "copies"}) {
    EXPECT_TRUE(IsSavedOption(saved)) << saved;
  }
  for (const char* state : {"printer-state", "printer-is-accepting-jobs", "printer-info", "printer-uri-supported",
                            "marker-levels", "device-uri", "auth-info-required"}) {
    EXPECT_FALSE(IsSavedOption(state)) << state;
  }
}

}  // namespace
}  // namespace merivand
