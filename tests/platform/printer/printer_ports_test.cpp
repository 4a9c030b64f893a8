#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contracts/run_time_error.h"
#include "platform/printer/command_port.h"
#include "platform/printer/cups/cups_port.h"
#include "platform/printer/cups/default_printer_port.h"
#include "platform/printer/device_port.h"
#include "platform/printer/fifo_port.h"
#include "platform/printer/file_port.h"
#include "support/temp_dir.h"

namespace merivand {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives up after a few seconds so that a broken idle watcher fails the test
// instead of hanging it.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Alive and not a zombie waiting for its parent.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

TEST(PrinterPortsTest, JudgesWriteFailuresByErrnoAndStatus) {
  constexpr int kReady = LP_PBUSY | LP_PSELECD | LP_PERRORP;
  const struct {
    const char* name;
    int error;
    int status;
    PrinterVerdict verdict;
  } cases[] = {
      {"busy", EAGAIN, kReady & ~LP_PBUSY, {true, err::DeviceTimeout}},
      {"no progress, no status", EAGAIN, kNoPrinterStatus, {true, err::DeviceTimeout}},
      {"paper out while busy", EAGAIN, kReady | LP_POUTPA, {false, err::OutOfPaper}},
      {"driver says out of paper", ENOSPC, kNoPrinterStatus, {false, err::OutOfPaper}},
      {"paper out with I/O error", EIO, (kReady | LP_POUTPA) & ~LP_PERRORP, {false, err::OutOfPaper}},
      {"off-line", EIO, kReady & ~LP_PSELECD, {true, err::DeviceTimeout}},
      {"off-line with error", EIO, kReady & ~(LP_PSELECD | LP_PERRORP), {true, err::DeviceTimeout}},
      {"fault", EIO, kReady & ~LP_PERRORP, {false, err::DeviceFault}},
      {"I/O error, printer fine", EIO, kReady, {false, err::DeviceIoError}},
      {"I/O error, no status", EIO, kNoPrinterStatus, {false, err::DeviceIoError}},
      {"unplugged", ENODEV, kNoPrinterStatus, {false, err::DeviceIoError}},
      {"reader gone", EPIPE, kNoPrinterStatus, {false, err::DeviceIoError}},
  };
  for (const auto& c : cases) {
    const PrinterVerdict v = JudgeWriteFailure(c.error, c.status);
    EXPECT_EQ(v.retry, c.verdict.retry) << c.name;
    EXPECT_EQ(v.number, c.verdict.number) << c.name;
  }
}

// What a port was made with, as far as its kind tells.
struct SeenPort {
  std::string kind = "?";
  std::string target;
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds idle = kSpoolerIdle;
};

SeenPort Seen(const PrinterPort* port) {
  SeenPort seen;
  if (const auto* d = dynamic_cast<const DevicePort*>(port)) {
    seen = {"device", d->path(), d->timeout()};
  }
  if (const auto* f = dynamic_cast<const FilePort*>(port)) seen = {"file", f->path(), f->timeout()};
  if (const auto* f = dynamic_cast<const FifoPort*>(port)) seen = {"fifo", f->path(), f->timeout(), f->idle()};
  if (const auto* s = dynamic_cast<const CommandPort*>(port)) {
    seen = {"command", s->command(), s->timeout(), s->idle()};
  }
  if (const auto* q = dynamic_cast<const CupsPort*>(port)) seen = {"spooler", q->queue(), q->timeout(), q->idle()};
  if (const auto* d = dynamic_cast<const DefaultPrinterPort*>(port)) {
    seen = {"spooler's default, else a device", d->setting().target, d->setting().timeout, d->setting().idle};
  }
  return seen;
}

// Every port gets its target and the time-outs of the setting: a port
// given another time-out than the setting's (a file printer waiting three
// times as long) fails here.
TEST(PrinterPortsTest, MakesThePortTheSettingNamesWithItsTimeOuts) {
  TempDir dir;
  WriteText(dir / "existing.prn", "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    std::string setting;
    const char* kind;
    std::string target;
  } cases[] = {
      {dir / "fifo", "fifo", dir / "fifo"},
      {"", "spooler's default, else a device", "/dev/lp0"},
      {"cups", "spooler", ""},
      {"cups:office", "spooler", "office"},
      {"/dev/null", "device", "/dev/null"},
      {"/dev/lp-merivand-missing", "device", "/dev/lp-merivand-missing"},
      {dir / "existing.prn", "file", dir / "existing.prn"},
      {dir / "new.prn", "file", dir / "new.prn"},
      {"|lp -d office", "command", "lp -d office"},
  };
  for (const auto& c : cases) {
    const SeenPort seen = Seen(MakePrinterPort(c.setting).get());
    EXPECT_EQ(seen.kind, c.kind) << c.setting;
    EXPECT_EQ(seen.target, c.target) << c.setting;
    EXPECT_EQ(seen.timeout, kPrinterTimeout) << c.setting;
    EXPECT_EQ(seen.idle, kSpoolerIdle) << c.setting;
  }
}

// With the setting unset, the port a page goes to is made at that page: the
// spooler's default when it has one, else the device. Both, and the question
// to the spooler, get the setting's time-outs.
TEST(PrinterPortsTest, TheDefaultPortGivesItsChoiceTheSettingsTimeOuts) {
  const struct {
    bool spoolerHasDefault;
    const char* kind;
    const char* target;
  } cases[] = {
      {true, "spooler", ""},
      {false, "device", "/dev/null"},
  };
  for (const auto& c : cases) {
    PrinterSetting setting = ParsePrinterSetting("");
    setting.target = "/dev/null";  // the fallback device, opened here
    std::vector<std::chrono::milliseconds> asked;
    const auto port =
        MakeDefaultPrinterPort(setting, nullptr, [&](std::chrono::milliseconds timeout, const StopCheck&) {
          asked.push_back(timeout);
          return c.spoolerHasDefault;
        });
    const auto& chooser = dynamic_cast<const DefaultPrinterPort&>(*port);
    EXPECT_EQ(chooser.chosen(), nullptr) << c.kind;
    EXPECT_EQ(port->Open(), 0) << c.kind;
    const SeenPort seen = Seen(chooser.chosen());
    EXPECT_EQ(seen.kind, c.kind);
    EXPECT_EQ(seen.target, c.target) << c.kind;
    EXPECT_EQ(seen.timeout, kPrinterTimeout) << c.kind;
    EXPECT_EQ(seen.idle, kSpoolerIdle) << c.kind;
    EXPECT_EQ(asked, std::vector{kPrinterTimeout}) << c.kind;
    port->Close();
  }
}

TEST(PrinterFilePortTest, AppendsAcrossOpenings) {
  TempDir dir;
  const std::string kept = dir / "kept.prn";
  const std::string created = dir / "created.prn";
  WriteText(kept, "old");
  for (const auto& path : {kept, created}) {
    FilePort port(path);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write("ab"), 0);
    port.Close();
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write("cd\f"), 0);
    port.Close();
  }
  EXPECT_EQ(ReadAll(kept), "oldabcd\f");
  EXPECT_EQ(ReadAll(created), "abcd\f");
}

TEST(PrinterFilePortTest, ReportsFailures) {
  TempDir dir;
  EXPECT_EQ(FilePort(dir / "missing/out.prn").Open(), err::DeviceUnavailable);
  FilePort full("/dev/full");
  ASSERT_EQ(full.Open(), 0);
  EXPECT_EQ(full.Write("x"), err::OutOfPaper);
  FilePort unopened(dir / "out.prn");
  EXPECT_EQ(unopened.Write("x"), err::DeviceIoError);
}

TEST(PrinterDevicePortTest, WritesToACharacterDevice) {
  DevicePort port("/dev/null");
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(std::string(100000, 'x')), 0);
  port.Close();
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write("again"), 0);
}

TEST(PrinterDevicePortTest, ReportsFailures) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(DevicePort("/dev/lp-merivand-missing").Open(), err::DeviceUnavailable);
  EXPECT_EQ(DevicePort(dir.Path()).Open(), err::DeviceUnavailable) << "a directory";
  EXPECT_EQ(DevicePort(fifo).Open(), err::DeviceUnavailable) << "nobody reading";

  DevicePort full("/dev/full");
  ASSERT_EQ(full.Open(), 0);
  EXPECT_EQ(full.Write("x"), err::OutOfPaper);

  // A reader that takes nothing stands for a busy printer; then it goes away.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePort stalled(fifo, 100ms);
  ASSERT_EQ(stalled.Open(), 0);
  EXPECT_EQ(stalled.Write(std::string(200000, 'x')), err::DeviceTimeout);
  close(reader);
  EXPECT_EQ(stalled.Write("x"), err::DeviceIoError);
}

// A spooler command that stores each job as DIR/N.job, then marks DIR/N.done.
// Jobs may run side by side (one still ending while the next starts): each
// takes the first free number.
class JobLog {
 public:
  JobLog() {
    WriteText(dir_ / "job.sh",
              "n=0\n"
              "while ! mkdir \"$1/$n.slot\" 2>/dev/null; do n=$((n + 1)); done\n"
              "cat > \"$1/$n.job\"\n"
              ": > \"$1/$n.done\"\n");
  }
  std::string Command() const { return "sh " + (dir_ / "job.sh") + " " + dir_.Path(); }
  std::string Done(int n) const { return dir_ / (std::to_string(n) + ".done"); }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (int n = 0; fs::exists(dir_ / (std::to_string(n) + ".job")); ++n) {
      jobs.push_back(ReadAll(dir_ / (std::to_string(n) + ".job")));
    }
    return jobs;
  }

 private:
  TempDir dir_;
};

TEST(PrinterCommandPortTest, SendsOnePagePerJob) {
  using Steps = std::function<void(CommandPort&)>;
  const struct {
    const char* name;
    Steps steps;
    std::vector<std::string> jobs;
  } cases[] = {
      {"form feed ends the page",
       [](CommandPort& p) {
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("ab"), 0);
         EXPECT_EQ(p.Write("c\f"), 0);
         EXPECT_EQ(p.Write("d"), 0);
         p.Finish();
       },
       {"abc\f", "d"}},
      {"closing the channel does not end the page",
       [](CommandPort& p) {
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("one"), 0);
         p.Close();
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("two\f"), 0);
       },
       {"onetwo\f"}},
      {"form feeds inside one write", [](CommandPort& p) { EXPECT_EQ(p.Write("a\fb\f"), 0); }, {"a\f", "b\f"}},
      {"finish ends the page",
       [](CommandPort& p) {
         EXPECT_EQ(p.Write("x"), 0);
         p.Finish();
       },
       {"x"}},
      {"no bytes, no job",
       [](CommandPort& p) {
         EXPECT_EQ(p.Open(), 0);
         p.Close();
         p.Finish();
       },
       {}},
  };
  for (const auto& c : cases) {
    const JobLog log;
    CommandPort port(log.Command());
    c.steps(port);
    port.Finish();
    // Which of two jobs side by side takes the first number is chance.
    auto jobs = log.Jobs();
    auto expected = c.jobs;
    std::sort(jobs.begin(), jobs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(jobs, expected) << c.name;
  }
}

TEST(PrinterCommandPortTest, IdleTimeEndsThePage) {
  const JobLog log;
  CommandPort port(log.Command(), 100ms);
  EXPECT_EQ(port.Write("ab"), 0);
  ASSERT_TRUE(WaitForFile(log.Done(0)));
  EXPECT_EQ(port.Write("c"), 0);
  port.Finish();
  EXPECT_EQ(log.Jobs(), (std::vector<std::string>{"ab", "c"}));
}

TEST(PrinterCommandPortTest, AJobThatStopsReadingTimesOut) {
  CommandPort port("sleep 30", 1s, 100ms);
  // More than a pipe holds, to a command that never reads it.
  EXPECT_EQ(port.Write(std::string(1 << 20, 'x')), 24);
  // The stuck job was stopped, so ending the port does not wait for it.
  port.Finish();
}

TEST(PrinterCommandPortTest, FailingCommandIsADeviceError) {
  // Larger than a pipe holds: the write itself meets the command's end, or,
  // for a command that reads the page and then fails, the next output after
  // the page's end.
  const auto failureOf = [](CommandPort& port, const std::string& page) {
    const int atTheWrite = port.Write(page);
    port.Finish();
    const int atTheNext = port.Open();
    return atTheWrite != 0 ? atTheWrite : atTheNext;
  };
  const std::string page = std::string(200000, 'x') + "\f";
  for (const char* command : {"exit 3", "/nonexistent/lp", "cat > /dev/null; exit 1"}) {
    CommandPort port(command);
    EXPECT_EQ(failureOf(port, page), err::DeviceIoError) << command;
    EXPECT_EQ(failureOf(port, "x\f"), err::DeviceIoError) << command << ", next page";
  }
}

TEST(PrinterCommandPortTest, TheEndOfAPrintOutSeesACommandThatTookNothing) {
  // A command that ends without reading: the close waits until it has
  // either read the bytes or ended, and the next output reports it.
  // (Or the write itself already sees it, when the command was quick.)
  CommandPort failing("false");
  const int atTheWrite = failing.Write("a short page");
  failing.Close();
  const int atTheNext = failing.Open();
  EXPECT_EQ(atTheWrite != 0 ? atTheWrite : atTheNext, err::DeviceIoError);

  // A command that reads nothing and goes on: after the time-out, 24, and
  // its process group is ended.
  const TempDir dir;
  CommandPort stuck("sleep 30 & echo $! > " + (dir / "pid") + "; wait", 1s, 200ms);
  EXPECT_EQ(stuck.Write("a short page"), 0);
  ASSERT_TRUE(WaitForFile(dir / "pid"));
  stuck.Close();
  EXPECT_EQ(stuck.Open(), err::DeviceTimeout);
  const pid_t sleeper = std::stoi(ReadAll(dir / "pid"));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Running(sleeper)) << "the command's child still runs";
}

TEST(PrinterCommandPortTest, AnEndingJobHoldsNothing) {
  const TempDir dir;
  // Takes its page at once, then is slow to end, as a spooler that is busy.
  CommandPort port("cat > /dev/null; sleep 1; : > " + (dir / "done"), 1s, 5s);
  EXPECT_EQ(port.Write("page one\f"), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Write("page two"), 0);
  port.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the next page waited for the last one's end";
  port.Finish();
  EXPECT_TRUE(fs::exists(dir / "done"));
}

TEST(PrinterCommandPortTest, TheEndOfTheProgramLeavesAloneOnlyAJobThatTookItsPage) {
  const TempDir dir;
  const struct {
    const char* name;
    std::string command;
    bool leftRunning;
  } cases[] = {
      {"read its page, still sending", "cat > /dev/null; sleep 5", true},
      {"never read its page", "sleep 5", false},
  };
  for (const auto& c : cases) {
    const std::string pidFile = dir / (std::string(c.leftRunning ? "sending" : "stuck") + ".pid");
    CommandPort port("echo $$ > " + pidFile + "; " + c.command, 10s, 20s);
    EXPECT_EQ(port.Write("the page"), 0);
    ASSERT_TRUE(WaitForFile(pidFile));
    const pid_t shell = std::stoi(ReadAll(pidFile));
    const auto start = std::chrono::steady_clock::now();
    port.Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kJobFinishGrace + 500ms) << c.name;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Running(shell), c.leftRunning) << c.name;
    if (c.leftRunning) kill(-shell, SIGKILL);
  }
}

TEST(PrinterCommandPortTest, ReportsAnIdleEndedFailureAtTheNextOpen) {
  const TempDir dir;
  CommandPort port("cat > /dev/null; : > " + (dir / "done") + "; exit 2", 100ms);
  EXPECT_EQ(port.Write("a"), 0);
  ASSERT_TRUE(WaitForFile(dir / "done"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(port.Open(), err::DeviceIoError);
  EXPECT_EQ(port.Open(), 0) << "reported once";
}

TEST(PrinterFilePortTest, RefusesTheFormFile) {
  const TempDir dir;
  WriteText(dir / "MeriVand.Txt", "the form\r\n");
  ASSERT_EQ(link((dir / "MeriVand.Txt").c_str(), (dir / "other.name").c_str()), 0);
  const FormFilePlace form{dir.Path(), "MeriVand.Txt"};
  for (const std::string& target : {dir / "MeriVand.Txt", dir / "MERIVAND.TXT", dir / "other.name"}) {
    FilePort port(target, form);
    EXPECT_EQ(port.Open(), err::DeviceUnavailable) << target;
  }
  EXPECT_EQ(ReadAll(dir / "MeriVand.Txt"), "the form\r\n");
  FilePort elsewhere(dir / "printout.txt", form);
  EXPECT_EQ(elsewhere.Open(), 0);
}

TEST(PrinterFilePortTest, AFifoThatIsNotReadTimesOut) {
  const TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePort port(fifo, {}, 100ms);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(std::string(1 << 20, 'x')), err::DeviceTimeout);
  close(reader);
}

// A FIFO read by one reader: one opening for the whole page, across the
// closings of the channel inside a print-out; the form feed ends it.
TEST(PrinterFifoPortTest, OneOpeningAPage) {
  const TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FifoPort port(fifo, 10s, 1s);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write("body"), 0);
  port.Close();
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write("rule"), 0);
  port.Close();
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write("\f"), 0);
  // The page's end closes the FIFO: the reader sees the whole page, then its end.
  std::string got;
  char buffer[64];
  for (int i = 0; i < 500; ++i) {
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, "bodyrule\f");
  close(reader);
  port.Finish();
}

// Every failure says in one line what happened, naming the target.
TEST(PrinterPortsTest, EveryFailureNamesItsCause) {
  const TempDir dir;
  WriteText(dir / "MeriVand.Txt", "the form\r\n");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const FormFilePlace form{dir.Path(), "MeriVand.Txt"};
  const auto openOf = [](PrinterPort& port) { return port.Open(); };
  const auto writeOf = [](const std::string& bytes) {
    return [bytes](PrinterPort& port) {
      const int opened = port.Open();
      return opened != 0 ? opened : port.Write(bytes);
    };
  };
  const std::string big(1 << 20, 'x');
  using Action = std::function<int(PrinterPort&)>;
  const struct {
    std::function<std::unique_ptr<PrinterPort>()> port;
    Action action;
    int number;
    std::string cause;
  } cases[] = {
      {[] { return std::make_unique<DevicePort>("/dev/lp-merivand-missing"); }, openOf, err::DeviceUnavailable,
       "printer: /dev/lp-merivand-missing: no such device"},
      {[] { return std::make_unique<DevicePort>("/dev/full"); }, writeOf("x"), err::OutOfPaper,
       "printer: /dev/full: no space left"},
      {[&] { return std::make_unique<FilePort>(dir / "missing/out.prn"); }, openOf, err::DeviceUnavailable,
       "printer: " + (dir / "missing/out.prn") + ": no such directory"},
      {[&] { return std::make_unique<FilePort>(dir / "MERIVAND.TXT", form); }, openOf, err::DeviceUnavailable,
       "printer: " + (dir / "MERIVAND.TXT") + ": is the form file"},
      {[&] { return std::make_unique<FifoPort>(dir / "fifo"); }, writeOf("x"), err::DeviceUnavailable,
       "printer: " + (dir / "fifo") + ": nobody reads the FIFO"},
      {[] { return std::make_unique<CommandPort>("exit 3"); }, writeOf(big), err::DeviceIoError,
       "printer: command '|exit 3' ended with status 3"},
      {[] { return std::make_unique<CommandPort>("kill -9 $$"); }, writeOf(big), err::DeviceIoError,
       "printer: command '|kill -9 $$' ended by signal 9"},
      {[] { return std::make_unique<CommandPort>("sleep 30", 1s, 100ms); }, writeOf(big), err::DeviceTimeout,
       "printer: command '|sleep 30' read nothing for 100 ms"},
  };
  for (const auto& c : cases) {
    const auto port = c.port();
    EXPECT_EQ(c.action(*port), c.number) << c.cause;
    EXPECT_EQ(port->Cause(), c.cause);
  }
}

// A command that reads the page and then fails: the cause comes with the
// failure at the next output.
TEST(PrinterCommandPortTest, AFailureAfterThePageKeepsItsCause) {
  CommandPort port("cat > /dev/null; exit 4");
  EXPECT_EQ(port.Write("page\f"), 0);
  port.Finish();
  EXPECT_EQ(port.Open(), err::DeviceIoError);
  EXPECT_EQ(port.Cause(), "printer: command '|cat > /dev/null; exit 4' ended with status 4");
}

}  // namespace
}  // namespace merivand
