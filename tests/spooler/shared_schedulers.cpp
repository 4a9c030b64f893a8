/*
 * Connects each test to the two shared schedulers already running, or skips it with the reason
 * there are none.
 */
#include "shared_schedulers.h"

#include <fstream>
#include <iterator>

namespace merivand::spooler {

void SpoolerTest::SetUp() {
  const std::string dir = MERIVAND_SCHEDULERS_DIR;
  std::ifstream skipped(SkipReasonFile(dir));
  // The file's existence alone decides the skip; its text is the message.
  if (skipped) GTEST_SKIP() << std::string(std::istreambuf_iterator<char>(skipped), {});
  try {
    shared_.emplace(SharedSchedulers{testing::PrintScheduler::Running(dir + "/" + kMainScheduler),
                                     testing::PrintScheduler::Running(dir + "/" + kStalledScheduler)});
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no shared scheduler (the test run's spooler.StartSchedulers starts them): " << e.what();
  }
}

}  // namespace merivand::spooler
