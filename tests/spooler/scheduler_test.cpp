// The private scheduler of the tests itself: what the spooler tests rely on.
#include <gtest/gtest.h>

#include <string>

#include "shared_schedulers.h"
#include "support/print_scheduler.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace merivand::spooler {
namespace {

using SharedSchedulers = SpoolerTest;

TEST_F(SharedSchedulers, HaveTheirQueues) {
  const std::string queues = Main().Admin({"lpstat", "-p", "-d"});
  for (const char* q : {kOffice, kHouse, kHalted, kRaw}) {
    EXPECT_NE(queues.find("printer " + std::string(q) + " "), std::string::npos) << queues;
  }
  EXPECT_NE(queues.find("printer halted disabled"), std::string::npos) << queues;
  EXPECT_NE(queues.find("system default destination: house"), std::string::npos) << queues;
  EXPECT_EQ(support::ProcessState(Stalled().Pid()), 'T') << "the stalled scheduler is stopped";
}

}  // namespace
}  // namespace merivand::spooler
