// Printing to the print spooler as lp prints, with real print schedulers:
// the destination and its saved options found as lp finds them, a stopped
// queue that keeps the page, the real cause beside the missing-file message,
// a FIFO read by one reader, the default decided at each print, and a
// password asked on the program's own screen: once a print-out, with F5
// right behind it too, and no copy of it left once the page has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/secret_scrub.h"
#include "print_session.h"
#include "pty_terminal.h"
#include "shared_schedulers.h"
#include "support/form_layout.h"
#include "support/lpoptions.h"
#include "support/temp_dir.h"
#include "support/test_user.h"
#include "support/xterm_keys.h"

namespace merivand::spooler {
namespace {

using terminal::LaunchOptions;
using terminal::PtyTerminal;
using Clock = std::chrono::steady_clock;

const std::string& kMessage = kMissingFileMessage;
const std::vector<std::string> kEmptyValues(12, "");
class PrintingAsLp : public SpoolerTest {
 protected:
  // A raw queue of the main scheduler of this test's own.
  std::string Queue(const std::string& name) {
    Main().AddQueue(name);
    return name;
  }
  // The one job that arrived at the main scheduler's `queue` since `before`, waited for.
  std::optional<std::string> NewJob(const std::string& queue, std::size_t before) {
    return NewJobAt(Main(), queue, before);
  }
  std::map<std::string, std::string> OnMain(std::map<std::string, std::string> env = {}) {
    env["CUPS_SERVER"] = Main().Socket();
    return env;
  }
};

// Where the page goes, and with which options, when the user chose it as lp
// takes it: the setting unset or "cups[:QUEUE[/INSTANCE]]", LPDEST, PRINTER,
// the user's and the system's lpoptions.
struct DestinationCase {
  const char* id;
  std::optional<std::string> setting;
  std::map<std::string, std::string> env;  // besides CUPS_SERVER; "{root}" is a directory of the test's own
  std::vector<testing::LpoptionsLine> userLpoptions;
  std::vector<testing::LpoptionsLine> systemLpoptions;
  std::vector<std::string> queues;   // made for the case, so that a wrong choice lands somewhere
  const char* queue;                 // where the job lands
  std::vector<std::string> options;  // each must be among the job's options
};

std::ostream& operator<<(std::ostream& out, const DestinationCase& c) { return out << c.id; }

class Destinations : public PrintingAsLp, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(Destinations, ThePageGoesWhereLpWouldSendIt) {
  const DestinationCase& c = GetParam();
  for (const std::string& q : c.queues) Queue(q);
  const testing::TempDir root("lp-root");
  std::map<std::string, std::string> env = OnMain();
  for (const auto& [name, value] : c.env) env[name] = value == "{root}" ? root.Path() : value;
  if (!c.systemLpoptions.empty()) testing::WriteLpoptions(testing::SystemLpoptions(root.Path()), c.systemLpoptions);
  if (c.setting)
    env["MERIVAND_LPT1"] = *c.setting;
  else
    env["MERIVAND_LPT1"] = "";
  const std::size_t before = Main().Jobs(c.queue).size();
  Session s(env, c.userLpoptions);
  ASSERT_TRUE(s.PrintOnce());
  ASSERT_FALSE(s.MessageShown()) << s.t().Dump();
  s.t().Key("F5");
  const auto job = NewJob(c.queue, before);
  ASSERT_TRUE(job) << "no job at " << c.queue << "\n" << Main().Log();
  const std::string options = Main().Job(c.queue, *job).options;
  for (const std::string& option : c.options) {
    EXPECT_NE((" " + options + " ").find(" " + option + " "), std::string::npos)
        << option << " is not among the job's options: " << options;
  }
  EXPECT_TRUE(s.Quits());
}

// Each case has queues of its own: the cases run side by side.
INSTANTIATE_TEST_SUITE_P(
    Spooler, Destinations,
    ::testing::Values(
        DestinationCase{"UserDefaultWithItsOptions",
                        std::nullopt,
                        {},
                        {{"lpuser", true, {"media=Letter", "sides=two-sided-long-edge"}}},
                        {},
                        {"lpuser"},
                        "lpuser",
                        {"media=Letter", "sides=two-sided-long-edge"}},
        DestinationCase{"CupsTakesTheUserDefault",
                        "cups",
                        {},
                        {{"lpcups", true, {"media=Legal"}}},
                        {},
                        {"lpcups"},
                        "lpcups",
                        {"media=Legal"}},
        DestinationCase{"SystemDefault",
                        std::nullopt,
                        {{"CUPS_SERVERROOT", "{root}"}},
                        {},
                        {{"lpsystem", true, {"media=A5"}}},
                        {"lpsystem"},
                        "lpsystem",
                        {"media=A5"}},
        DestinationCase{"UserBeforeSystem",
                        std::nullopt,
                        {{"CUPS_SERVERROOT", "{root}"}},
                        {{"lpmine", true, {}}},
                        {{"lpsystems", true, {}}},
                        {"lpmine", "lpsystems"},
                        "lpmine",
                        {}},
        DestinationCase{"LpdestWithAnInstance",
                        std::nullopt,
                        {{"LPDEST", "lpdest/duplex"}, {"PRINTER", "lpnotthis"}},
                        {{"lpnotthiseither", true, {}}, {"lpdest/duplex", false, {"sides=two-sided-long-edge"}}},
                        {},
                        {"lpdest", "lpnotthis", "lpnotthiseither"},
                        "lpdest",
                        {"sides=two-sided-long-edge"}},
        DestinationCase{"PrinterVariable",
                        std::nullopt,
                        {{"PRINTER", "lpprinter"}},
                        {{"lpnotthat", true, {}}},
                        {},
                        {"lpprinter", "lpnotthat"},
                        "lpprinter",
                        {}},
        DestinationCase{"NamedQueueWithItsSavedOptions",
                        "cups:lpnamed",
                        {},
                        {{"lpnamed", false, {"media=Letter"}}},
                        {},
                        {"lpnamed"},
                        "lpnamed",
                        {"media=Letter"}},
        DestinationCase{"NamedInstance",
                        "cups:lpinstance/draft",
                        {},
                        {{"lpinstance", false, {"media=Letter"}}, {"lpinstance/draft", false, {"print-quality=3"}}},
                        {},
                        {"lpinstance"},
                        "lpinstance",
                        {"print-quality=3"}}),
    [](const ::testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.id); });

// A stopped queue keeps the page, as it does for lp: no message; row 23 says
// so for five seconds while the clock goes on; the page comes out once the
// queue is started again.
TEST_F(PrintingAsLp, AStoppedQueueKeepsThePage) {
  const std::size_t before = Main().Jobs(kHalted).size();
  Session s(OnMain({{"MERIVAND_LPT1", std::string("cups:") + kHalted}}));
  ASSERT_TRUE(s.PrintOnce());
  PtyTerminal& t = s.t();
  s.t().Key("F5");
  const std::string notice = std::string("printer: queue ") + kHalted + " is stopped; the page waits there";
  EXPECT_EQ(t.Output().find("Didn't Find File"), std::string::npos) << "the print failed";
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(23) == Padded(notice); }, 5)) << t.Dump() << Main().Log();
  EXPECT_FALSE(s.MessageShown());
  EXPECT_EQ(t.PcColour(23, 1), (terminal::PcColours{7, 0}));
  EXPECT_EQ(t.Text(22, 3, 22), "F1 > Created Car Info.") << "the main screen is back";
  const std::string time = t.Text(3, 60, 8);
  EXPECT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 2)) << "the clock goes on\n" << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return t.Row(23) == std::string(80, ' '); }, 5 + kSlack)) << "the notice stays\n"
                                                                                        << t.Dump();
  EXPECT_EQ(Main().Jobs(kHalted).size(), before) << "the page went out of a stopped queue";
  Main().Enable(kHalted);
  const auto job = NewJob(kHalted, before);
  Main().Disable(kHalted);
  EXPECT_TRUE(job) << "the page did not wait in the queue\n" << Main().Log();
  EXPECT_TRUE(s.Quits());
}

// Row 22's message stays as it is; row 23 says what really went wrong.
struct CauseCase {
  const char* id;
  std::string setting;  // "{socket}": the main scheduler's
  std::string server;   // CUPS_SERVER: "{main}", "{gone}" (a socket nobody answers on), or none
  std::string cause;    // "{socket}", "{gone}" as above
  std::function<void(testing::PrintScheduler&)> prepare;
};

std::ostream& operator<<(std::ostream& out, const CauseCase& c) { return out << c.id; }

class Causes : public PrintingAsLp, public ::testing::WithParamInterface<CauseCase> {};

std::string Filled(std::string text, const std::string& socket, const std::string& gone) {
  for (const auto& [what, with] : {std::pair<std::string, std::string>{"{socket}", socket}, {"{gone}", gone}}) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what)) text.replace(at, what.size(), with);
  }
  return text;
}

TEST_P(Causes, TheCauseStandsBesideTheMessage) {
  const CauseCase& c = GetParam();
  if (c.prepare) c.prepare(Main());
  const testing::TempDir scratch("lp-gone");
  const std::string gone = scratch / "gone.sock";
  std::map<std::string, std::string> env{{"MERIVAND_LPT1", Filled(c.setting, Main().Socket(), gone)}};
  if (c.server == "{main}") env["CUPS_SERVER"] = Main().Socket();
  if (c.server == "{gone}") env["CUPS_SERVER"] = gone;
  Session s(env);
  ASSERT_TRUE(s.PrintOnce());
  ASSERT_TRUE(s.WaitForMessage()) << s.t().Dump();
  const std::string cause = Filled(c.cause, Main().Socket(), gone).substr(0, 80);
  EXPECT_EQ(s.t().Row(23), Padded(cause)) << s.t().Dump() << Main().Log();
  EXPECT_EQ(s.t().PcColour(23, 1), (terminal::PcColours{7, 0}));
  EXPECT_EQ(s.t().Text(22, 8, 33), kMessage) << "the message stays as it is";
  // Cleared when the message goes.
  EXPECT_TRUE(s.t().WaitFor([&] { return !s.MessageShown(); }, 5 + kSlack));
  EXPECT_TRUE(s.t().WaitFor([&] { return s.t().Row(23) == std::string(80, ' '); }, 1)) << s.t().Dump();
  EXPECT_TRUE(s.Quits());
}

INSTANTIATE_TEST_SUITE_P(
    Spooler, Causes,
    ::testing::Values(
        CauseCase{"NotAcceptingJobs", "cups:lpreject", "{main}", "printer: queue lpreject is not accepting jobs",
                  [](testing::PrintScheduler& main) {
                    main.AddQueue("lpreject");
                    main.Reject("lpreject");
                  }},
        CauseCase{"UnknownQueue", "cups:nosuchqueue", "{main}", "printer: no queue nosuchqueue at {socket}", nullptr},
        CauseCase{"NoScheduler", "cups:office", "{gone}", "printer: no print scheduler at {gone}", nullptr},
        CauseCase{"NoDevice", "/dev/lp-merivand-none", "", "printer: /dev/lp-merivand-none: no such device", nullptr},
        CauseCase{"CommandFails", "|lp -d x", "{main}", "printer: command '|lp -d x' ended with status 1", nullptr}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.id); });

// A FIFO read by one reader: one opening for the whole print-out, so the
// reader gets the page and the form feed of F5, then the end.
TEST_F(PrintingAsLp, AFifoReaderGetsTheWholePageAndTheFormFeed) {
  const testing::TempDir dir("lp-fifo");
  const std::string fifo = dir / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // One reader, as `cat printer.fifo > page` would be: it reads until the end.
  std::string got;
  std::atomic<bool> ended{false};
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::thread reading([&] {
    char buffer[4096];
    const auto due = Clock::now() + std::chrono::seconds(60);
    bool opened = false;  // a writer has come
    while (Clock::now() < due) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        opened = true;
      } else if (n == 0 && opened) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ended = true;
  });
  Session s({{"MERIVAND_LPT1", fifo}});
  const bool printed = s.PrintOnce();
  if (printed) s.t().Key("F5");
  EXPECT_TRUE(s.t().WaitFor([&] { return ended.load(); }, 10)) << "the reader saw no end of the page";
  reading.join();
  ::close(reader);
  ASSERT_TRUE(printed);
  EXPECT_FALSE(s.MessageShown()) << s.t().Dump();
  EXPECT_EQ(testing::Escaped(got), testing::Escaped(testing::Printout(testing::FormLines(kEmptyValues)) + "\f"));
  EXPECT_TRUE(s.Quits());
}

// With the setting unset, the choice is made at each print: a scheduler that
// is down at one F3 (the page goes to the fallback device, missing here) and
// up at the next is used at the next.
TEST_F(PrintingAsLp, TheDefaultIsDecidedAtEachPrint) {
  const testing::TempDir dir("lp-updown");
  testing::PrintScheduler own(dir / "cups");
  own.AddQueue("updown");
  own.SetDefault("updown");
  own.Stop();
  Session s({{"MERIVAND_LPT1", ""}, {"CUPS_SERVER", own.Socket()}});
  ASSERT_TRUE(s.PrintOnce());
  ASSERT_TRUE(s.WaitForMessage()) << "the fallback device is missing here\n" << s.t().Dump();
  EXPECT_EQ(s.t().Row(23), Padded("printer: /dev/lp0: no such device"));
  ASSERT_TRUE(s.t().WaitFor([&] { return !s.MessageShown(); }, 5 + kSlack));
  own.Start();
  ASSERT_TRUE(s.PrintOnce());
  EXPECT_FALSE(s.MessageShown()) << s.t().Dump();
  s.t().Key("F5");
  NewJobAt(own, "updown", 0);
  EXPECT_EQ(own.Jobs("updown").size(), 1u) << own.Log();
  EXPECT_TRUE(s.Quits());
}

// A scheduler that answers late, well inside the printer time-out (busy
// with other clients' changes to its queues): the page still goes out.
TEST_F(PrintingAsLp, ASchedulerThatAnswersLateStillTakesThePage) {
  const testing::TempDir dir("lp-late");
  testing::PrintScheduler own(dir / "cups");
  own.AddQueue("late");
  Session s({{"MERIVAND_LPT1", "cups:late"}, {"CUPS_SERVER", own.Socket()}});
  PtyTerminal& t = s.t();
  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  own.Pause();
  struct Resume {
    testing::PrintScheduler& scheduler;
    ~Resume() { scheduler.Resume(); }
  } resume{own};
  const std::optional<std::size_t> mark = PressAfterATick(t, "F3");
  ASSERT_TRUE(mark) << "the clock does not tick\n" << t.Dump();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  own.Resume();
  ASSERT_TRUE(WaitForThePrintout(t, *mark, kPrinterTimeout + kSlack)) << "no end of the print-out\n" << t.Dump();
  t.WaitFor([] { return false; }, 0.5);
  EXPECT_FALSE(s.MessageShown()) << t.Dump() << own.Log();
  t.Key("F5");
  EXPECT_TRUE(NewJobAt(own, "late", 0)) << "the page did not come out\n" << own.Log();
  EXPECT_TRUE(s.Quits());
}

// A queue whose policy asks for a password over the network: asked on row
// 22 by the program itself, masked, while the clock goes on.
class Password : public PrintingAsLp {
 protected:
  void SetUp() override {
    PrintingAsLp::SetUp();
    if (IsSkipped()) return;
    if (const auto why = testing::TestUser::Unavailable()) GTEST_SKIP() << *why;
    user_.emplace();
  }
  Session Launch(const char* queue = kPassword) { return Launch(Main(), queue); }
  Session Launch(const testing::PrintScheduler& scheduler, const char* queue) {
    return Session({{"MERIVAND_LPT1", std::string("cups:") + queue},
                    {"CUPS_SERVER", scheduler.TcpServer()},
                    {"CUPS_USER", user_->Name()}});
  }
  // F3, then the prompt on row 22.
  ::testing::AssertionResult Asked(Session& s) {
    PtyTerminal& t = s.t();
    if (!terminal::WaitForMainScreen(t)) return ::testing::AssertionFailure() << t.Dump();
    t.Key("F3");
    const std::string prompt = "Password for " + user_->Name() + " on ";
    if (!t.WaitFor([&] { return t.Text(22, 8, prompt.size()) == prompt; }, kPrinterTimeout + kSlack)) {
      return ::testing::AssertionFailure() << "no password prompt\n" << t.Dump();
    }
    return ::testing::AssertionSuccess();
  }
  std::optional<testing::TestUser> user_;
};

TEST_F(Password, AskedUnseenAndTheJobGoesOut) {
  const std::size_t before = Main().Jobs(kPassword).size();
  Session s = Launch();
  PtyTerminal& t = s.t();
  ASSERT_TRUE(Asked(s));
  EXPECT_EQ(t.PcColour(22, 8), (terminal::PcColours{10, 0}));
  const std::string time = t.Text(3, 60, 8);
  EXPECT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 2)) << "the clock goes on\n" << t.Dump();
  t.Send(user_->Password());
  ASSERT_TRUE(
      t.WaitFor([&] { return t.Row(22).find(std::string(user_->Password().size(), '*')) != std::string::npos; }, 2))
      << t.Dump();
  EXPECT_EQ(t.Screen().find(user_->Password()), std::string::npos) << "the password is shown";
  t.Key("Enter");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(22, 3, 22) == "F1 > Created Car Info."; }, kPrinterTimeout + kSlack))
      << t.Dump();
  EXPECT_FALSE(s.MessageShown());
  t.Key("F5");
  EXPECT_TRUE(NewJob(kPassword, before)) << Main().Log();
  EXPECT_EQ(t.Output().find(user_->Password()), std::string::npos) << "the password reached the terminal";
  EXPECT_TRUE(s.Quits());
}

TEST_F(Password, AWrongOneIsAskedOnceMoreThenGivenUp) {
  // A scheduler of the test's own: each password refused holds the whole
  // scheduler still for a few seconds (the login's pause after a failure,
  // inside the scheduler), and no other test's page may wait behind it.
  const testing::TempDir dir("lp-wrong");
  testing::PrintScheduler own(dir / "cups");
  own.AddPasswordQueue("lpwrong");
  Session s = Launch(own, "lpwrong");
  PtyTerminal& t = s.t();
  ASSERT_TRUE(Asked(s));
  t.Send("wrong-one");
  t.Key("Enter");
  // Asked again, blank.
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(22).find("*") == std::string::npos; }, kPrinterTimeout)) << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(22).find("Password for") != std::string::npos; }, kPrinterTimeout))
      << t.Dump();
  t.Send("wrong-two");
  t.Key("Enter");
  ASSERT_TRUE(s.WaitForMessage()) << t.Dump();
  EXPECT_NE(t.Row(23).find("refused the password"), std::string::npos) << t.Dump();
  EXPECT_TRUE(s.Quits());
}

TEST_F(Password, EscGivesUpAtOnce) {
  Session s = Launch();
  PtyTerminal& t = s.t();
  ASSERT_TRUE(Asked(s));
  t.Send("abc");
  const auto pressed = Clock::now();
  t.Key("Esc");
  ASSERT_TRUE(s.WaitForMessage(kSlack)) << t.Dump();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - pressed).count(), 2.0);
  EXPECT_TRUE(s.Quits());
}

TEST_F(Password, F9QuitsWhileItIsAsked) {
  Session s = Launch();
  PtyTerminal& t = s.t();
  ASSERT_TRUE(Asked(s));
  t.Key("F9");
  const auto end = t.WaitExit(2 + kSlack);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(t.Screen().find("Didn't Find File"), std::string::npos);
}

// Where in the memory of process `pid` each of `needles` stands: one line a
// find, naming the mapping.
std::vector<std::string> FoundInMemory(pid_t pid, const std::vector<std::string>& needles) {
  std::vector<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return {"cannot read the memory"};
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (perms[0] != 'r') continue;
    const std::size_t dash = range.find('-');
    const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
    const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
    // A sanitizer's shadow reserve holds no data.
    if (end - start > (1UL << 30)) continue;
    constexpr std::size_t kChunk = 1 << 20;
    std::string bytes(kChunk + 256, '\0');
    for (unsigned long at = start; at < end; at += kChunk) {
      const std::size_t size = std::min<unsigned long>(bytes.size(), end - at);
      const ssize_t n = ::pread(mem, bytes.data(), size, static_cast<off_t>(at));
      if (n <= 0) break;
      const std::string_view seen(bytes.data(), static_cast<std::size_t>(n));
      for (const std::string& needle : needles) {
        for (auto hit = seen.find(needle); hit != std::string_view::npos && hit < kChunk;
             hit = seen.find(needle, hit + 1)) {
          found.push_back("'" + needle + "' in " + (name.empty() ? "an anonymous mapping" : name));
        }
      }
    }
  }
  ::close(mem);
  return found;
}

// F5 typed right behind the password's Enter, in the same write or a moment
// later: asked once, the page whole on paper, F5's eject after it.
TEST_F(Password, F5RightAfterEnterAsksOnceAndLosesNothing) {
  for (const bool sameWrite : {true, false}) {
    const std::size_t before = Main().Jobs(kPasswordThenF5).size();
    Session s = Launch(kPasswordThenF5);
    PtyTerminal& t = s.t();
    ASSERT_TRUE(Asked(s));
    const std::size_t asked = t.Output().size();
    if (sameWrite) {
      t.Send(user_->Password() + "\r" + std::string(testing::XtermKey("F5")));
    } else {
      t.Send(user_->Password() + "\r");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      t.Key("F5");
    }
    ASSERT_TRUE(t.WaitFor([&] { return t.Text(22, 3, 22) == "F1 > Created Car Info."; }, kPrinterTimeout + kSlack))
        << t.Dump();
    t.WaitFor([] { return false; }, 1);
    EXPECT_FALSE(s.MessageShown()) << (sameWrite ? "same write\n" : "later\n") << t.Dump();
    EXPECT_EQ(t.Output().find("Password for", asked), std::string::npos) << "asked again";
    t.Key("F5");
    ASSERT_TRUE(NewJobAt(Main(), kPasswordThenF5, before)) << Main().Log();
    // One sheet or two (F5 ejects where it strikes), the form whole across
    // them once every job has arrived.
    EXPECT_TRUE(t.WaitFor([&] { return UnfinishedJobs(Main(), kPasswordThenF5).empty(); }, kPrinterTimeout))
        << UnfinishedJobs(Main(), kPasswordThenF5);
    std::string printed;
    const auto jobs = Main().Jobs(kPasswordThenF5);
    for (std::size_t i = before; i < jobs.size(); ++i)
      printed += testing::ReadWholeFile(Main().JobsDir(kPasswordThenF5) + "/" + jobs[i]).value_or("");
    EXPECT_NE(printed.find("|"), std::string::npos);
    EXPECT_TRUE(s.Quits());
  }
}

// Once the page has gone, the program's memory holds no copy of the
// password: neither the password, nor "user:password", nor its Base64 (the
// Authorization the library sent).
TEST_F(Password, NoCopyOfThePasswordStaysInMemory) {
  const std::size_t before = Main().Jobs(kPasswordScanned).size();
  Session s = Launch(kPasswordScanned);
  PtyTerminal& t = s.t();
  ASSERT_TRUE(Asked(s));
  t.Send(user_->Password());
  t.Key("Enter");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(22, 3, 22) == "F1 > Created Car Info."; }, kPrinterTimeout + kSlack))
      << t.Dump();
  // The print-out goes on behind the key bar put back; F5 well after it.
  t.WaitFor([] { return false; }, 2);
  t.Key("F5");
  ASSERT_TRUE(NewJobAt(Main(), kPasswordScanned, before)) << Main().Log();
  // Every page has gone once the scheduler has answered its end (or, had the
  // page been split, once the idle time has ended the rest).
  const std::string pair = user_->Name() + ":" + user_->Password();
  std::vector<std::string> found;
  EXPECT_TRUE(t.WaitFor(
      [&] {
        found = FoundInMemory(t.Pid(), {user_->Password(), pair, Base64(pair)});
        return found.empty();
      },
      kPrinterTimeout + kSlack))
      << ::testing::PrintToString(found);
  EXPECT_TRUE(s.Quits());
}

// Esc or a function key at the prompt: the cause says that no password was
// given, not that one was refused.
TEST_F(Password, NoPasswordGivenIsSaidSo) {
  for (const char* key : {"Esc", "F5"}) {
    Session s = Launch();
    PtyTerminal& t = s.t();
    ASSERT_TRUE(Asked(s));
    t.Key(key);
    ASSERT_TRUE(s.WaitForMessage(kSlack)) << key << "\n" << t.Dump();
    EXPECT_EQ(t.Row(23), Padded(std::string("printer: no password given for queue ") + kPassword)) << key;
    EXPECT_TRUE(s.Quits());
  }
}

}  // namespace
}  // namespace merivand::spooler
