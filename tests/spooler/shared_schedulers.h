// The print schedulers that the test run's setup step starts once for every
// spooler test (spooler.StartSchedulers) and its cleanup step stops.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/print_scheduler.h"

namespace merivand::spooler {

// Queues of the main scheduler (PDF queues behind the spooler's real text
// filter unless said otherwise), each used by one test only.
inline constexpr const char* kOffice = "office";
inline constexpr const char* kHouse = "house";      // the scheduler's default destination
inline constexpr const char* kHalted = "halted";    // stopped (cupsdisable)
inline constexpr const char* kRaw = "raw";          // no PPD: the job's bytes as sent
inline constexpr const char* kCard = "card";        // the QR card of F7
inline constexpr const char* kRawCard = "rawcard";  // raw: the QR card of F7 as text
// A printer that takes only text, on Letter: the QR card as text, its pages
// made by the spooler's text filter.
inline constexpr const char* kTextCard = "textcard";
inline constexpr const char* kTextCardA4 = "textcarda4";  // the same on A4
// Asks for a password over the network (the password tests; only one of
// them prints). Made here, not by each test: a queue made again while
// another test prints on it is for a moment without its policy. Only the
// right password is given here: each one refused holds the whole scheduler
// still for seconds (the login's pause after a failure), so a test of
// wrong ones has a scheduler of its own.
inline constexpr const char* kPassword = "lppassword";
// The same, for the test of F5 right after the password, and for the scan of
// the memory: each counts its own jobs.
inline constexpr const char* kPasswordThenF5 = "lppasswordf5";
inline constexpr const char* kPasswordScanned = "lppasswordscan";

// The directories of the two schedulers under the shared one.
inline constexpr const char* kMainScheduler = "main";
inline constexpr const char* kStalledScheduler = "stalled";

struct SharedSchedulers {
  testing::PrintScheduler main;
  // Its one queue is office; stopped by SIGSTOP: it takes connections and never answers.
  testing::PrintScheduler stalled;
};

// A test on the shared schedulers: skipped, with the reason, where there are none.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  testing::PrintScheduler& Main() { return shared_->main; }
  testing::PrintScheduler& Stalled() { return shared_->stalled; }

 private:
  std::optional<SharedSchedulers> shared_;
};

// Where the setup step writes why it started no scheduler.
inline std::string SkipReasonFile(const std::string& dir) { return dir + "/skipped"; }

}  // namespace merivand::spooler
