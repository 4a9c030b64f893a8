// What goes wrong between the program and a real print scheduler, and what
// the user sees then: a scheduler that restarts at each moment of a page, one
// that takes connections and never answers, a default destination the
// scheduler lacks, queue names in UTF-8.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "print_session.h"
#include "pty_terminal.h"
#include "shared_schedulers.h"
#include "support/lpoptions.h"
#include "support/print_scheduler.h"
#include "support/temp_dir.h"

namespace merivand::spooler {
namespace {

using terminal::PtyTerminal;
using Clock = std::chrono::steady_clock;

// A scheduler of the test's own with one raw queue, the program printing to
// it; a page printed without trouble first, to hold the others against.
class Restarts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = testing::PrintScheduler::Unavailable()) GTEST_SKIP() << *why;
    scheduler_.emplace(dir_ / "cups");
    scheduler_->AddQueue("restart");
    session_.emplace(
        std::map<std::string, std::string>{{"MERIVAND_LPT1", "cups:restart"}, {"CUPS_SERVER", scheduler_->Socket()}});
    ASSERT_TRUE(session_->PrintOnce());
    session_->t().Key("F5");
    const auto job = NewJobAt(*scheduler_, "restart", 0);
    ASSERT_TRUE(job) << scheduler_->Log();
    page_ = testing::ReadWholeFile(scheduler_->JobsDir("restart") + "/" + *job).value_or("");
  }
  testing::TempDir dir_{"restarts"};
  std::optional<testing::PrintScheduler> scheduler_;
  std::optional<Session> session_;
  std::string page_;
};

// When the scheduler goes and comes back, relative to the page.
struct RestartCase {
  const char* id;
  // Between F3's print-out and F5: the page's connection sits open.
  bool beforeF5;
  // Down for a while at F5, when the page's end is sent.
  bool downAtF5;
};

std::ostream& operator<<(std::ostream& out, const RestartCase& c) { return out << c.id; }

class RestartAt : public Restarts, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartAt, ThePagePrintsOnceAndWhole) {
  const RestartCase& c = GetParam();
  testing::PrintScheduler& s = *scheduler_;
  Session& session = *session_;
  ASSERT_TRUE(session.PrintOnce());
  if (c.beforeF5) {
    s.Stop();
    s.Start();
  }
  if (c.downAtF5) s.Stop();
  session.t().Key("F5");
  if (c.downAtF5) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    s.Start();
  }
  const auto job = NewJobAt(s, "restart", 1);
  ASSERT_TRUE(job) << "the page was lost\n" << session.t().Dump() << s.Log();
  EXPECT_EQ(testing::ReadWholeFile(s.JobsDir("restart") + "/" + *job).value_or(""), page_) << "not the whole page";
  session.t().WaitFor([] { return false; }, 1);
  EXPECT_EQ(s.Jobs("restart").size(), 2u) << "the page printed twice";
  EXPECT_EQ(UnfinishedJobs(s, "restart"), "") << "a job of ours is left on the scheduler";
  EXPECT_FALSE(session.MessageShown()) << session.t().Dump();
  // And the next page as ever.
  ASSERT_TRUE(session.PrintOnce());
  session.t().Key("F5");
  EXPECT_TRUE(NewJobAt(s, "restart", 2)) << s.Log();
  EXPECT_TRUE(session.Quits());
}

INSTANTIATE_TEST_SUITE_P(Spooler, RestartAt,
                         ::testing::Values(RestartCase{"BetweenTheLinesAndF5", true, false},
                                           RestartCase{"DownWhenF5EndsThePage", false, true},
                                           RestartCase{"RestartedAndDownAtF5", true, true}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.id); });

// No scheduler at all when the page begins: the message and its cause, as
// for any printing failure; the next page prints once it is back.
TEST_F(Restarts, ASchedulerDownAtF3GivesTheMessageAndTheNextPagePrints) {
  testing::PrintScheduler& s = *scheduler_;
  Session& session = *session_;
  s.Stop();
  ASSERT_TRUE(session.PrintOnce());
  ASSERT_TRUE(session.WaitForMessage()) << session.t().Dump();
  EXPECT_EQ(session.t().Row(23), Padded("printer: no print scheduler at " + s.Socket()));
  s.Start();
  ASSERT_TRUE(session.t().WaitFor([&] { return !session.MessageShown(); }, 5 + kSlack));
  ASSERT_TRUE(session.PrintOnce());
  session.t().Key("F5");
  const auto job = NewJobAt(s, "restart", 1);
  ASSERT_TRUE(job) << s.Log();
  EXPECT_EQ(testing::ReadWholeFile(s.JobsDir("restart") + "/" + *job).value_or(""), page_);
  EXPECT_EQ(UnfinishedJobs(s, "restart"), "");
  EXPECT_TRUE(session.Quits());
}

// A server that takes the connection and never answers a byte.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// While the scheduler has not answered, the clock goes on and F9 ends the
// program within a second; with the setting unset, too (never the device).
struct SilentCase {
  const char* id;
  const char* setting;
  bool stopped;  // the shared scheduler stopped by SIGSTOP; else a server that never answers
};

std::ostream& operator<<(std::ostream& out, const SilentCase& c) { return out << c.id; }

class NoAnswer : public SpoolerTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NoAnswer, TheClockGoesOnAndF9EndsTheProgramAtOnce) {
  const SilentCase& c = GetParam();
  const SilentServer silent;
  Session s({{"MERIVAND_LPT1", c.setting}, {"CUPS_SERVER", c.stopped ? Stalled().Socket() : silent.Server()}});
  PtyTerminal& t = s.t();
  ASSERT_TRUE(s.PrintOnce());
  const std::string time = t.Text(3, 60, 8);
  EXPECT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 3)) << "the clock stands still\n" << t.Dump();
  EXPECT_FALSE(s.MessageShown()) << "gave up before the time-out\n" << t.Dump();
  const auto pressed = Clock::now();
  t.Key("F9");
  const auto end = t.WaitExit(1 + kSlack);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - pressed).count(), 1.5) << "F9 took that long";
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(t.Output().find("Didn't Find File"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Spooler, NoAnswer,
                         ::testing::Values(SilentCase{"StoppedScheduler", "cups:office", true},
                                           SilentCase{"ServerThatNeverAnswers", "cups:office", false},
                                           SilentCase{"UnsetWithAStoppedScheduler", "", true}),
                         [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.id); });

// A default destination the user named that the scheduler lacks: the
// message, and a cause that names it and where it was named; never the
// device behind it.
struct MistypedCase {
  const char* id;
  std::map<std::string, std::string> env;
  std::vector<testing::LpoptionsLine> lpoptions;
  const char* cause;  // "{socket}": the main scheduler's
};

std::ostream& operator<<(std::ostream& out, const MistypedCase& c) { return out << c.id; }

class Mistyped : public SpoolerTest, public ::testing::WithParamInterface<MistypedCase> {};

TEST_P(Mistyped, TheCauseNamesTheDestination) {
  const MistypedCase& c = GetParam();
  for (const char* setting : {"", "cups"}) {
    std::map<std::string, std::string> env = c.env;
    env["MERIVAND_LPT1"] = setting;
    env["CUPS_SERVER"] = Main().Socket();
    Session s(env, c.lpoptions);
    ASSERT_TRUE(s.PrintOnce());
    ASSERT_TRUE(s.WaitForMessage()) << setting << "\n" << s.t().Dump();
    std::string cause = c.cause;
    cause.replace(cause.find("{socket}"), 8, Main().Socket());
    EXPECT_EQ(s.t().Row(23), Padded(cause.substr(0, 80))) << "MERIVAND_LPT1=" << setting;
    EXPECT_TRUE(s.Quits());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spooler, Mistyped,
    ::testing::Values(MistypedCase{"Lpdest", {{"LPDEST", "gone"}}, {}, "printer: no queue gone (LPDEST) at {socket}"},
                      MistypedCase{
                          "Printer", {{"PRINTER", "gone2"}}, {}, "printer: no queue gone2 (PRINTER) at {socket}"},
                      MistypedCase{"LpoptionsDefault",
                                   {},
                                   {{"removed", true, {"media=A5"}}},
                                   "printer: no queue removed (~/.cups/lpoptions) at {socket}"}),
    [](const ::testing::TestParamInfo<MistypedCase>& info) { return std::string(info.param.id); });

// A queue name in UTF-8 stands on row 23 in the PC's characters: each letter
// code page 437 has as itself (drawn back as UTF-8 by the terminal), a
// stand-in for one it lacks.
TEST_F(SpoolerTest, AQueueNameInUtf8ReadsRightInTheCause) {
  const std::string stopped =
      "dr\xc3\xbc"
      "cker";
  // The backend's directory by another name: a device URI is ASCII.
  Main().Admin(
      {"lpadmin", "-p", stopped, "-E", "-v", "capture:" + Main().JobsDir("druecker"), "-o", "printer-is-shared=false"});
  Main().Disable(stopped);
  {
    Session s({{"MERIVAND_LPT1", "cups:" + stopped}, {"CUPS_SERVER", Main().Socket()}});
    ASSERT_TRUE(s.PrintOnce());
    s.t().Key("F5");
    const std::string notice = "printer: queue " + stopped + " is stopped; the page waits there";
    EXPECT_TRUE(s.t().WaitFor([&] { return s.t().Row(23).find(notice) == 0; }, 5)) << s.t().Dump();
    EXPECT_TRUE(s.Quits());
  }
  Session s({{"MERIVAND_LPT1",
              "cups:\xe2\x82\xac"
              "uro"},
             {"CUPS_SERVER", Main().Socket()}});
  ASSERT_TRUE(s.PrintOnce());
  ASSERT_TRUE(s.WaitForMessage()) << s.t().Dump();
  EXPECT_EQ(s.t().Row(23).find("printer: no queue ?uro at "), 0u) << s.t().Dump();
  EXPECT_TRUE(s.Quits());
}

}  // namespace
}  // namespace merivand::spooler
