// The private schedulers of the tests themselves: the shared ones, and what
// a test can do with one of its own (more queues, lpoptions files, a stop and
// a start, stopped and refusing queues, a queue that asks for a password),
// each shown with the spooler's own lp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared_schedulers.h"
#include "support/lpoptions.h"
#include "support/pdf_text.h"
#include "support/print_scheduler.h"
#include "support/processes.h"
#include "support/pty_child.h"
#include "support/temp_dir.h"
#include "support/test_user.h"

namespace merivand::spooler {
namespace {

using testing::CommandResult;
using testing::PrintScheduler;
using testing::RunCommand;
using testing::SteadyClock;

using SharedSchedulers = SpoolerTest;

TEST_F(SharedSchedulers, HaveTheirQueues) {
  const std::string queues = Main().Admin({"lpstat", "-p", "-d"});
  for (const char* q : {kOffice, kHouse, kHalted, kRaw, kCard, kRawCard, kTextCard, kTextCardA4, kPassword,
                        kPasswordThenF5, kPasswordScanned}) {
    // The space after the name keeps one queue from passing for another: without it "printer raw"
    // would also be found in "printer rawcard", and "printer lppassword" in "printer
    // lppasswordf5".
    EXPECT_NE(queues.find("printer " + std::string(q) + " "), std::string::npos) << queues;
  }
  EXPECT_NE(queues.find("printer halted disabled"), std::string::npos) << queues;
  EXPECT_NE(queues.find("system default destination: house"), std::string::npos) << queues;
  // 'T' is the process state of a program stopped by a signal. A scheduler that had ended, or had
  // been resumed, would not show it.
  EXPECT_EQ(testing::ProcessState(Stalled().Pid()), 'T') << "the stalled scheduler is stopped";
}

// A scheduler of the test's own, with a page to print.
class OwnScheduler : public ::testing::Test {
 protected:
  // A skip returns from here with scheduler_ still empty. GoogleTest then leaves out the test
  // body, so S() is not called on an empty optional.
  void SetUp() override {
    if (const auto why = PrintScheduler::Unavailable()) GTEST_SKIP() << *why;
    scheduler_.emplace(dir_ / "cups");
    dir_.Write("page.txt", "a page\r\n");
  }
  PrintScheduler& S() { return *scheduler_; }
  std::string Page() const { return dir_ / "page.txt"; }

  // lp on the scheduler's socket with the arguments and environment.
  CommandResult Lp(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // -h sends the job to this test's scheduler, whatever the caller's environment names. The page
    // goes last, after the options in args.
    std::vector<std::string> argv{"lp", "-h", S().Socket()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(Page());
    return RunCommand(argv, env);
  }

  // Waits until the queue's backend has `count` jobs.
  bool JobsArrive(const std::string& queue, std::size_t count) {
    // Polls every 50 ms for up to 30 seconds, since lp returns once the job is queued, not when
    // the backend has it. The loop ends at count or more, but the result asks for exactly count:
    // with 1 wanted and 2 there, it is false. A surplus job that comes after the last look goes
    // unseen.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
    while (S().Jobs(queue).size() < count && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return S().Jobs(queue).size() == count;
  }

  // Declared before scheduler_, so it is destroyed after it: the scheduler's files lie in
  // dir_/cups and must outlast it.
  testing::TempDir dir_{"scheduler"};
  std::optional<PrintScheduler> scheduler_;
};

TEST_F(OwnScheduler, TwoQueuesKeepTheirJobsApart) {
  S().AddQueue("first");
  S().AddQueue("second");
  // One job to first and two to second: the unequal counts show a job that went to the wrong
  // queue.
  ASSERT_TRUE(Lp({"-d", "first"}).Succeeded());
  ASSERT_TRUE(Lp({"-d", "second"}).Succeeded());
  ASSERT_TRUE(Lp({"-d", "second"}).Succeeded());
  EXPECT_TRUE(JobsArrive("first", 1)) << S().Log();
  EXPECT_TRUE(JobsArrive("second", 2)) << S().Log();
  // The queue has no PPD, so the bytes must come through unchanged, carriage return included.
  EXPECT_EQ(testing::ReadWholeFile(S().JobsDir("first") + "/" + S().Jobs("first")[0]), "a page\r\n");
}

TEST_F(OwnScheduler, LpoptionsUnderHomeGiveTheDefaultInstanceAndEveryDestinationsOptions) {
  S().AddQueue("first");
  S().AddQueue("second");
  const std::string home = dir_ / "home";
  // true marks the Default line. The instance letter is only a set of options on the queue second,
  // so its job is looked for under "second", not "second/letter".
  testing::WriteLpoptions(testing::UserLpoptions(home),
                          {{"second/letter", true, {"media=na_letter_8.5x11in"}},
                           {"first", false, {"sides=two-sided-long-edge", "number-up=2"}}});
  const std::vector<std::string> env{"HOME=" + home};
  // No destination named: the Default line's instance, with its options.
  ASSERT_TRUE(Lp({}, env).Succeeded());
  ASSERT_TRUE(JobsArrive("second", 1)) << S().Log();
  EXPECT_NE(S().Job("second", S().Jobs("second")[0]).options.find("media=na_letter_8.5x11in"), std::string::npos)
      << S().Job("second", S().Jobs("second")[0]).options;
  // A Dest line's options go with a job to that queue.
  ASSERT_TRUE(Lp({"-d", "first"}, env).Succeeded());
  ASSERT_TRUE(JobsArrive("first", 1)) << S().Log();
  const std::string options = S().Job("first", S().Jobs("first")[0]).options;
  EXPECT_NE(options.find("sides=two-sided-long-edge"), std::string::npos) << options;
  EXPECT_NE(options.find("number-up=2"), std::string::npos) << options;
}

// The system's file, for a client pointed at its own server root; the
// user's file comes before it.
TEST_F(OwnScheduler, TheSystemsLpoptionsGiveTheDefaultWhereTheUsersFileHasNone) {
  S().AddQueue("first");
  S().AddQueue("second");
  const std::string root = dir_ / "client";
  const std::string home = dir_ / "home";
  testing::WriteLpoptions(testing::SystemLpoptions(root), {{"second", true, {"sides=two-sided-short-edge"}}});
  // HOME holds no lpoptions yet, so the default can come only from the file under CUPS_SERVERROOT.
  ASSERT_TRUE(Lp({}, {"HOME=" + home, "CUPS_SERVERROOT=" + root}).Succeeded());
  ASSERT_TRUE(JobsArrive("second", 1)) << S().Log();
  const std::string options = S().Job("second", S().Jobs("second")[0]).options;
  EXPECT_NE(options.find("sides=two-sided-short-edge"), std::string::npos) << options;

  // The same command and environment again: only the new user file can move the job from second to
  // first.
  testing::WriteLpoptions(testing::UserLpoptions(home), {{"first", true, {}}});
  ASSERT_TRUE(Lp({}, {"HOME=" + home, "CUPS_SERVERROOT=" + root}).Succeeded());
  EXPECT_TRUE(JobsArrive("first", 1)) << S().Log();
}

// The PDF queue behind the text filter prints on the media the job asks for.
TEST_F(OwnScheduler, APdfQueuePrintsOnTheMediaAskedFor) {
  if (!std::filesystem::exists(testing::SchedulerServerBin().value_or("") + "/filter/texttopdf")) {
    GTEST_SKIP() << "the spooler's text filter (cups-filters) is not installed";
  }
  S().AddQueue("pdf", MERIVAND_PDF_PPD);
  ASSERT_TRUE(Lp({"-d", "pdf"}).Succeeded());
  ASSERT_TRUE(Lp({"-d", "pdf", "-o", "media=Letter"}).Succeeded());
  ASSERT_TRUE(JobsArrive("pdf", 2)) << S().Log();
  const std::vector<std::string> jobs = S().Jobs("pdf");
  // Sizes are in points, 72 to the inch. The job without a media option comes out on A4, 210 x 297
  // mm or about 595 x 842; Letter is 8.5 x 11 inches, so 612 x 792. This takes jobs[0] for the one
  // sent first.
  EXPECT_NE(testing::ReadPdfText(S().JobsDir("pdf") + "/" + jobs[0]).pageSize.find("595 x 842"), std::string::npos);
  EXPECT_NE(testing::ReadPdfText(S().JobsDir("pdf") + "/" + jobs[1]).pageSize.find("612 x 792"), std::string::npos);
}

TEST_F(OwnScheduler, StopsAndStartsAgainWithItsQueues) {
  S().AddQueue("first");
  // Kept from before the stop, to show that clients given this address still reach the scheduler
  // after the start.
  const std::string socket = S().Socket();
  S().Stop();
  EXPECT_FALSE(S().Answers());
  EXPECT_FALSE(Lp({"-d", "first"}).Succeeded()) << "no scheduler to take the job";
  S().Start();
  EXPECT_TRUE(S().Answers());
  EXPECT_EQ(S().Socket(), socket);
  ASSERT_TRUE(Lp({"-d", "first"}).Succeeded()) << S().Log();
  EXPECT_TRUE(JobsArrive("first", 1)) << S().Log();
}

TEST_F(OwnScheduler, AStoppedQueueKeepsTheJobAndARejectingQueueRefusesIt) {
  S().AddQueue("stopped");
  S().AddQueue("refusing");
  // Disable halts printing but still lets jobs in; Reject turns new jobs away. Each queue gets one
  // of the two, so their effects show apart.
  S().Disable("stopped");
  S().Reject("refusing");
  EXPECT_NE(S().Admin({"lpstat", "-p", "stopped"}).find("disabled"), std::string::npos);

  ASSERT_TRUE(Lp({"-d", "stopped"}).Succeeded()) << "a stopped queue takes the job";
  EXPECT_FALSE(S().QueueEmpty("stopped")) << "and keeps it";
  const CommandResult refused = Lp({"-d", "refusing"});
  EXPECT_FALSE(refused.Succeeded());
  EXPECT_NE(refused.output.find("not accepting jobs"), std::string::npos) << refused.output;

  S().Enable("stopped");
  S().Accept("refusing");
  EXPECT_TRUE(JobsArrive("stopped", 1)) << "the kept job prints once the queue starts\n" << S().Log();
  ASSERT_TRUE(Lp({"-d", "refusing"}).Succeeded());
  // Exactly one job: the one refused earlier was not kept to print later.
  EXPECT_TRUE(JobsArrive("refusing", 1)) << S().Log();
}

// lp in a pseudo-terminal, as a user at a terminal: it asks for the password there.
struct LpAtATerminal {
  // Must stay above child: members are initialised in this order, and the child's function calls
  // program. LC_ALL=C keeps lp's prompt in the English that the test searches for.
  testing::Exec program;
  testing::PtyChild child;
  LpAtATerminal(const std::vector<std::string>& argv)
      : program(argv, testing::EnvironmentWith({"LC_ALL=C"})), child({}, [this] { return program(); }) {}
};

TEST_F(OwnScheduler, APasswordQueueAsksForBasicAuthenticationOverTcp) {
  if (const auto why = testing::TestUser::Unavailable()) GTEST_SKIP() << *why;
  S().AddPasswordQueue("locked");
  const testing::TestUser user;
  // Answers each password prompt with the next of `answers`; whether lp printed.
  const auto print = [&](const std::vector<std::string>& answers) {
    // Over TCP, not the socket that Lp() uses, since the queue asks for its password over the
    // network.
    LpAtATerminal lp({"lp", "-h", S().TcpServer(), "-U", user.Name(), "-d", "locked", Page()});
    const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
    std::string said;
    std::optional<int> status;
    for (std::size_t prompts = 0; !status && SteadyClock::now() < deadline;) {
      std::string text;
      // The condition is never true, so this gathers whatever lp writes within 50 ms.
      lp.child.ReadUntil(
          SteadyClock::now() + std::chrono::milliseconds(50), [](std::string_view) { return false; }, text);
      said += text;
      // Counts again over all the output so far, because a prompt may arrive split between two
      // reads.
      std::size_t asked = 0;
      for (std::size_t at = said.find("Password for "); at != std::string::npos;
           at = said.find("Password for ", at + 1)) {
        ++asked;
      }
      // One line for each prompt not yet answered. Once answers run out an empty line goes, so
      // with one wrong password a second prompt gets "" and lp isn't left waiting.
      for (; prompts < asked; ++prompts) lp.child.Send((prompts < answers.size() ? answers[prompts] : "") + "\n");
      // A deadline of now makes this a look, not a wait: the loop goes on reading while lp runs.
      status = lp.child.Wait(SteadyClock::now());
    }
    EXPECT_TRUE(status) << "lp still runs: " << said;
    EXPECT_NE(said.find("Password for " + user.Name()), std::string::npos) << "lp did not ask: " << said;
    // False also when lp ran past the deadline or was ended by a signal; the exit code has meaning
    // only after WIFEXITED.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  };
  EXPECT_FALSE(print({"not the password"})) << "a wrong password prints nothing";
  // Looked at before the right password is tried, while any job here could only come from the
  // refused attempt.
  EXPECT_TRUE(S().Jobs("locked").empty());
  EXPECT_TRUE(print({user.Password()})) << S().Log();
  ASSERT_TRUE(JobsArrive("locked", 1)) << S().Log();
  // The job must carry the name lp logged in with through -U, not that of the account running the
  // tests.
  EXPECT_EQ(S().Job("locked", S().Jobs("locked")[0]).user, user.Name());
}

}  // namespace
}  // namespace merivand::spooler
