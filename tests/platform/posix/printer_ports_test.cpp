/*
 * Drives the printer ports through real system objects, so no printer is needed: temporary files,
 * a FIFO, /dev/null, /dev/full and small shell commands. Open and Write return 0 or a run-time
 * error number, and the tests compare that number or the bytes that arrived. One table pins how an
 * errno and a printer status become a verdict, another which kind of port a setting makes. A
 * spooler port gathers bytes into a page until a form feed, Finish or idle time ends it. The shell
 * commands leave marker files, which tell the test when a job has run that far.
 */
#include "platform/posix/printer_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/run_time_error.h"

namespace merivand {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owns a fresh directory and deletes the whole tree at the end of its scope. Declare it before a
// port that uses it: locals are destroyed in reverse order, so the port then goes first.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "merivand-printer-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer and pattern holds
    // the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces old content. The temporary stream closes at the end of the statement, so the bytes are
// in the file when this returns.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives up after a few seconds so that a broken idle watcher fails the test
// instead of hanging it.
bool WaitForFile(const std::string& path) {
  // 500 tries 10 ms apart make about 5 seconds.
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(PrinterPortsTest, JudgesWriteFailuresByErrnoAndStatus) {
  // These three bits are set when all is well: not busy, selected, no error. A case therefore
  // clears a bit to raise that trouble, while LP_POUTPA is set to mean paper out.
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
  // Some cases carry two signs at once and so fix which one wins: paper out beats both busy and
  // the error bit, and off-line beats the error bit, which alone would be a fault.
  for (const auto& c : cases) {
    const PrinterVerdict v = JudgeWriteFailure(c.error, c.status);
    EXPECT_EQ(v.retry, c.verdict.retry) << c.name;
    EXPECT_EQ(v.number, c.verdict.number) << c.name;
  }
}

TEST(PrinterPortsTest, MakesThePortTheSettingNames) {
  TempDir dir;
  // Gives the table a regular file that exists beside one that does not; both must make a file
  // port.
  WriteText(dir / "existing.prn", "");
  const struct {
    std::string setting;
    const char* kind;
    std::string target;
  } cases[] = {
      {"", "device", "/dev/lp0"},
      {"/dev/null", "device", "/dev/null"},
      {"/dev/lp-merivand-missing", "device", "/dev/lp-merivand-missing"},
      {dir / "existing.prn", "file", dir / "existing.prn"},
      {dir / "new.prn", "file", dir / "new.prn"},
      {"|lp -d office", "spooler", "lp -d office"},
  };
  for (const auto& c : cases) {
    const auto port = MakePrinterPort(c.setting);
    // Stays "?" if no cast matches, so an unexpected port type fails the comparison.
    std::string kind = "?";
    std::string target;
    if (const auto* d = dynamic_cast<DevicePort*>(port.get())) kind = "device", target = d->path();
    if (const auto* f = dynamic_cast<FilePort*>(port.get())) kind = "file", target = f->path();
    if (const auto* s = dynamic_cast<SpoolerPort*>(port.get())) kind = "spooler", target = s->command();
    EXPECT_EQ(kind, c.kind) << c.setting;
    EXPECT_EQ(target, c.target) << c.setting;
  }
}

TEST(PrinterFilePortTest, AppendsAcrossOpenings) {
  TempDir dir;
  const std::string kept = dir / "kept.prn";
  const std::string created = dir / "created.prn";
  WriteText(kept, "old");
  // The same steps run on a file with content and on one that Open must create: "old" becomes
  // "oldabcd\f", and the new file holds "abcd\f".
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
  // /dev/full opens normally but fails each write with ENOSPC, which must come out as out of
  // paper.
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
  EXPECT_EQ(DevicePort(dir.str()).Open(), err::DeviceUnavailable) << "a directory";
  // A blocking open for writing would wait here for a reader; the port must fail at once instead.
  EXPECT_EQ(DevicePort(fifo).Open(), err::DeviceUnavailable) << "nobody reading";

  DevicePort full("/dev/full");
  ASSERT_EQ(full.Open(), 0);
  EXPECT_EQ(full.Write("x"), err::OutOfPaper);

  // A reader that takes nothing stands for a busy printer; then it goes away.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK let the test open the reading end before there was a writer.
  ASSERT_GE(reader, 0);
  DevicePort stalled(fifo, 100ms);
  ASSERT_EQ(stalled.Open(), 0);
  // 200000 bytes exceed the usual 64 KiB pipe, so the write gets part way and then makes no
  // progress for 100 ms.
  EXPECT_EQ(stalled.Write(std::string(200000, 'x')), err::DeviceTimeout);
  // With the last reader gone, the next write meets a broken pipe instead of a full one, hence
  // another error number.
  close(reader);
  EXPECT_EQ(stalled.Write("x"), err::DeviceIoError);
}

// A spooler command that stores each job as DIR/N.job, then marks DIR/N.done.
class JobLog {
 public:
  // Each job counts the .job files already there, so the first becomes 0.job and the next 1.job.
  // This relies on one job having created its file before the next one counts.
  JobLog() {
    WriteText(dir_ / "job.sh",
              "n=$(ls \"$1\" | grep -c '\\.job$')\n"
              "cat > \"$1/$n.job\"\n"
              ": > \"$1/$n.done\"\n");
  }
  std::string Command() const { return "sh " + (dir_ / "job.sh") + " " + dir_.str(); }
  // The mark is made after cat has ended, so once it exists the matching .job file is complete.
  std::string Done(int n) const { return dir_ / (std::to_string(n) + ".done"); }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    // Stops at the first missing number, so the result is in job order.
    for (int n = 0; fs::exists(dir_ / (std::to_string(n) + ".job")); ++n) {
      jobs.push_back(ReadAll(dir_ / (std::to_string(n) + ".job")));
    }
    return jobs;
  }

 private:
  TempDir dir_;
};

TEST(PrinterSpoolerPortTest, SendsOnePagePerJob) {
  using Steps = std::function<void(SpoolerPort&)>;
  const struct {
    const char* name;
    Steps steps;
    std::vector<std::string> jobs;
  } cases[] = {
      {"form feed ends the page",
       [](SpoolerPort& p) {
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("ab"), 0);
         EXPECT_EQ(p.Write("c\f"), 0);
         EXPECT_EQ(p.Write("d"), 0);
         p.Finish();
       },
       {"abc\f", "d"}},
      {"closing the channel does not end the page",
       [](SpoolerPort& p) {
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("one"), 0);
         p.Close();
         EXPECT_EQ(p.Open(), 0);
         EXPECT_EQ(p.Write("two\f"), 0);
       },
       {"onetwo\f"}},
      {"form feeds inside one write", [](SpoolerPort& p) { EXPECT_EQ(p.Write("a\fb\f"), 0); }, {"a\f", "b\f"}},
      {"finish ends the page",
       [](SpoolerPort& p) {
         EXPECT_EQ(p.Write("x"), 0);
         p.Finish();
       },
       {"x"}},
      {"no bytes, no job",
       [](SpoolerPort& p) {
         EXPECT_EQ(p.Open(), 0);
         p.Close();
         p.Finish();
       },
       {}},
  };
  for (const auto& c : cases) {
    // A new log for each case starts the numbering at 0 again.
    const JobLog log;
    SpoolerPort port(log.Command());
    c.steps(port);
    // Read while the port still lives, and some cases end on a form feed without Finish. Write
    // must therefore not return from a form feed until the command has stored the page.
    EXPECT_EQ(log.Jobs(), c.jobs) << c.name;
  }
}

TEST(PrinterSpoolerPortTest, IdleTimeEndsThePage) {
  const JobLog log;
  SpoolerPort port(log.Command(), 100ms);
  EXPECT_EQ(port.Write("ab"), 0);
  // Without this wait "c" could still join the first page and give one job "abc".
  ASSERT_TRUE(WaitForFile(log.Done(0)));
  EXPECT_EQ(port.Write("c"), 0);
  port.Finish();
  EXPECT_EQ(log.Jobs(), (std::vector<std::string>{"ab", "c"}));
}

TEST(PrinterSpoolerPortTest, AJobThatStopsReadingTimesOut) {
  // The idle time comes first, then the time-out. Idle is the longer one here, so the time-out is
  // what ends the stalled write.
  SpoolerPort port("sleep 30", 1s, 100ms);
  // More than a pipe holds, to a command that never reads it.
  EXPECT_EQ(port.Write(std::string(1 << 20, 'x')), 24);
  // The stuck job was stopped, so ending the port does not wait for it.
  port.Finish();
}

TEST(PrinterSpoolerPortTest, FailingCommandIsADeviceError) {
  // Large enough to fill the pipe, so a command that reads nothing meets a
  // closed pipe rather than an exit status.
  const std::string page = std::string(200000, 'x') + "\f";
  // The last command reads the whole page, so only its exit status shows the failure, and Write
  // must wait for that at the form feed.
  for (const char* command : {"exit 3", "/nonexistent/lp", "cat > /dev/null; exit 1"}) {
    SpoolerPort port(command);
    EXPECT_EQ(port.Write(page), err::DeviceIoError) << command;
    EXPECT_EQ(port.Write("x\f"), err::DeviceIoError) << command << ", next page";
  }
}

TEST(PrinterSpoolerPortTest, ReportsAnIdleEndedFailureAtTheNextOpen) {
  const TempDir dir;
  SpoolerPort port("cat > /dev/null; : > " + (dir / "done") + "; exit 2", 100ms);
  EXPECT_EQ(port.Write("a"), 0);
  // cat ends when its input is closed, so the mark proves that the idle time has ended the page.
  // No call was under way to return the failure, so the port keeps it for the next Open, which
  // also clears it.
  ASSERT_TRUE(WaitForFile(dir / "done"));
  EXPECT_EQ(port.Open(), err::DeviceIoError);
  EXPECT_EQ(port.Open(), 0) << "reported once";
}

}  // namespace
}  // namespace merivand
