// The printer targets and their faults, with real print schedulers: each case
// runs the program in a pseudo-terminal of its own, prints one form with F3
// and checks what the user sees and what reaches the paper.
//
// A target that works: F3 prints without a message, F5 ends the page, and the
// one job holds the form (the PDF of the text filter every value letter for
// letter and every bar in one column, or a raw queue the framed form and the
// form feed byte for byte). A target that fails: F3 shows the missing-file
// message within the printer time-out, and F9 then ends the program within
// 2 s. SIGTERM while the printer holds the program ends it within a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/cp437.h"
#include "print_session.h"
#include "pty_terminal.h"
#include "shared_schedulers.h"
#include "support/form_layout.h"
#include "support/pdf_text.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace merivand::spooler {
namespace {

using terminal::LaunchOptions;
using terminal::PtyTerminal;
using Clock = std::chrono::steady_clock;

// How soon F9 ends the program after a failed print.
constexpr double kQuitAfterMessage = 2;

// Typed as UTF-8 here; the form file holds them in code page 437.
const std::vector<std::string> kAccentedValues{"José Müller",
                                               "Hauptstraße 12",
                                               "Åsgatan 3",
                                               "Noël, ST 12345",
                                               "",
                                               "Versicherung Weiß",
                                               "",
                                               "",
                                               "",
                                               "Citroën",
                                               "",
                                               ""};

std::string Cp437(const std::string& utf8) {
  std::string bytes;
  for (const char32_t c : testing::FromUtf8(utf8)) bytes += static_cast<char>(Cp437Of(c).value_or('?'));
  return bytes;
}

std::vector<std::string> Cp437(const std::vector<std::string>& values) {
  std::vector<std::string> bytes;
  bytes.reserve(values.size());
  for (const std::string& v : values) bytes.push_back(Cp437(v));
  return bytes;
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A scheduler that has gone leaves its socket behind: nobody answers there.
std::string LeftoverSocket(const testing::TempDir& dir) {
  std::string path = dir / "gone.sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  if (!bound) throw std::runtime_error("cannot bind " + path + ": " + std::strerror(errno));
  return path;
}

// The sleeping command is told apart from any other on the machine by a
// duration of its own.
std::string LongSleep() { return "1000." + std::to_string(::getpid()); }

enum class Server { None, Main, Gone, Stalled };
enum class Outcome { Prints, Fails, EndsBySigterm };
enum class Check { None, PdfOfTheForm, BytesOfThePage, FormUnchanged, NothingLeftRunning };

struct TargetCase {
  const char* id;
  // MERIVAND_LPT1 (nullopt: unset); "{socket}" is the main scheduler's,
  // "{sleep}" the long sleep's duration.
  std::optional<std::string> setting;
  Server server;
  Outcome outcome;
  Check check = Check::None;
  // The queue of the main scheduler where the job lands.
  const char* queue = nullptr;
  // The form with every value empty rather than the accented one.
  bool emptyForm = false;
  // A FIFO whose reader never reads, and a form longer than its pipe.
  bool fifoNeverRead = false;
};

std::ostream& operator<<(std::ostream& out, const TargetCase& c) { return out << c.id; }

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

class PrinterTargets : public SpoolerTest, public ::testing::WithParamInterface<TargetCase> {
 protected:
  // Every job that reached the queue since `before`, once the queue has emptied.
  std::vector<std::string> NewJobs(const char* queue, const std::vector<std::string>& before) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!Main().QueueEmpty(queue) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(Main().QueueEmpty(queue)) << "the queue did not empty\n" << Main().Log();
    std::vector<std::string> jobs;
    for (const std::string& job : Main().Jobs(queue)) {
      if (std::find(before.begin(), before.end(), job) == before.end()) jobs.push_back(job);
    }
    return jobs;
  }

  void CheckPdf(const std::string& path) {
    const testing::PdfText pdf = testing::ReadPdfText(path);
    std::string text;
    for (const std::string& line : pdf.lines) text += line + "\n";
    EXPECT_EQ(pdf.pages, 1) << text;
    for (const std::string& value : kAccentedValues) {
      if (value.empty()) continue;
      bool found = false;
      for (const std::string& line : pdf.lines) found = found || line.find(value) != std::string::npos;
      EXPECT_TRUE(found) << "the value '" << value << "' is not on the page:\n" << text;
    }
    std::set<std::size_t> bars;
    std::size_t framed = 0;
    for (const std::u32string& line : pdf.columns) {
      const std::size_t bar = line.rfind(U'|');
      if (bar == std::u32string::npos) continue;
      bars.insert(bar);
      ++framed;
    }
    EXPECT_EQ(bars.size(), 1u) << "the bars stand in " << bars.size() << " columns:\n" << text;
    EXPECT_EQ(framed, testing::FormLines(kAccentedValues).size()) << text;
  }
};

TEST_P(PrinterTargets, PrintsOrFails) {
  const TargetCase& c = GetParam();
  const testing::TempDir scratch("targets");
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] =
      Replaced(Replaced(c.setting.value_or(""), "{socket}", Main().Socket()), "{sleep}", LongSleep());
  switch (c.server) {
    case Server::None:
      break;
    case Server::Main:
      options.env["CUPS_SERVER"] = Main().Socket();
      break;
    case Server::Gone:
      options.env["CUPS_SERVER"] = LeftoverSocket(scratch);
      break;
    case Server::Stalled:
      options.env["CUPS_SERVER"] = Stalled().Socket();
      break;
  }
  PtyTerminal t(options);
  const std::vector<std::string> values = c.emptyForm ? std::vector<std::string>(12, "") : Cp437(kAccentedValues);
  const std::string form = testing::FormFile(values);
  int reader = -1;
  if (c.fifoNeverRead) {
    std::string page;
    for (int i = 0; i < 100; ++i) page += std::string(61, 'x') + "\r\n";
    t.WriteFile("MeriVand.Txt", page);
    const std::string fifo = (t.Dir() / "printer.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    // The smallest pipe, so that the page cannot fit.
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
  } else {
    t.WriteFile("MeriVand.Txt", form);
  }
  struct CloseReader {
    int fd;
    ~CloseReader() {
      if (fd >= 0) ::close(fd);
    }
  } closeReader{reader};
  const std::vector<std::string> before = c.queue != nullptr ? Main().Jobs(c.queue) : std::vector<std::string>{};

  ASSERT_TRUE(terminal::WaitForMainScreen(t)) << t.Dump();
  const std::optional<std::size_t> mark = PressAfterATick(t, "F3");
  const auto pressed = Clock::now();
  ASSERT_TRUE(mark) << "the clock does not tick\n" << t.Dump();

  if (c.outcome == Outcome::EndsBySigterm) {
    t.WaitFor([] { return false; }, 1);
    ASSERT_TRUE(t.Running()) << "the printer should hold the program\n" << t.Dump();
    const auto sent = Clock::now();
    t.Signal(SIGTERM);
    ASSERT_TRUE(t.WaitFor([&] { return !t.Running(); }, 1 + kSlack)) << "still running after SIGTERM\n" << t.Dump();
    EXPECT_LE(Since(sent), 1.5) << "SIGTERM took that long to end the program";
    const auto end = t.WaitExit(5);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGTERM) << "exit code " << end->code;
    return;
  }

  ASSERT_TRUE(WaitForThePrintout(t, *mark, kPrinterTimeout + kSlack)) << "no end of the print-out\n" << t.Dump();
  if (c.outcome == Outcome::Prints) {
    t.WaitFor([] { return false; }, 0.5);
    ASSERT_EQ(t.Row(22).find("Didn't Find File"), std::string::npos) << "F3 showed the missing-file message\n"
                                                                     << t.Dump();
    t.Key("F5");
    // Only the form feed ends the page, and with it the job.
    EXPECT_TRUE(t.WaitFor([&] { return Main().Jobs(c.queue).size() > before.size(); }, 30)) << "no job at the printer\n"
                                                                                            << Main().Log();
    t.Key("F9");
    const auto end = t.WaitExit(30);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0) << "signal " << end->signal;
  } else {
    ASSERT_TRUE(t.WaitFor([&] { return MissingFileMessageShown(t); }, kPrinterTimeout + kSlack))
        << "no missing-file message\n"
        << t.Dump();
    EXPECT_LE(Since(pressed), kPrinterTimeout + kSlack) << "the message came that long after F3";
    t.Key("F9");
    const auto quit = Clock::now();
    ASSERT_TRUE(t.WaitFor([&] { return !t.Running(); }, kQuitAfterMessage + kSlack))
        << "no end of the program after F9\n"
        << t.Dump();
    EXPECT_LE(Since(quit), kQuitAfterMessage + 0.5) << "F9 took that long to end the program";
    const auto end = t.WaitExit(5);
    ASSERT_TRUE(end);
  }

  switch (c.check) {
    case Check::None:
      break;
    case Check::PdfOfTheForm:
    case Check::BytesOfThePage: {
      const std::vector<std::string> jobs = NewJobs(c.queue, before);
      ASSERT_EQ(jobs.size(), 1u) << "jobs that arrived, not one";
      const std::string path = Main().JobsDir(c.queue) + "/" + jobs[0];
      if (c.check == Check::PdfOfTheForm) {
        CheckPdf(path);
      } else {
        const std::string page = testing::Printout(testing::FormLines(values)) + "\f";
        ASSERT_EQ(form.size(), 636u) << "the form file is not the program's 636 bytes";
        EXPECT_EQ(testing::Escaped(testing::ReadWholeFile(path).value_or("(unreadable)")), testing::Escaped(page))
            << "the job does not hold the framed form and a form feed";
      }
      break;
    }
    case Check::FormUnchanged:
      EXPECT_EQ(t.ReadFile("MeriVand.Txt"), form) << "the form file has changed";
      break;
    case Check::NothingLeftRunning:
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(testing::ProcessesWithCommand({"sleep", LongSleep()}), std::vector<pid_t>{})
          << "sleep " << LongSleep() << " still runs";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spooler, PrinterTargets,
    ::testing::Values(
        TargetCase{"AccentedFormOnCupsOffice", "cups:office", Server::Main, Outcome::Prints, Check::PdfOfTheForm,
                   kOffice},
        TargetCase{"UnsetTheSchedulersDefault", std::nullopt, Server::Main, Outcome::Prints, Check::PdfOfTheForm,
                   kHouse},
        TargetCase{"LpCommandToARawQueue", "|lp -h {socket} -d raw -o raw", Server::None, Outcome::Prints,
                   Check::BytesOfThePage, kRaw, true},
        TargetCase{"UnknownQueue", "cups:nosuchqueue", Server::Main, Outcome::Fails},
        TargetCase{"SchedulerGone", "cups:office", Server::Gone, Outcome::Fails},
        TargetCase{"SchedulerStoppedBySigstop", "cups:office", Server::Stalled, Outcome::Fails},
        TargetCase{"CommandFalse", "|false", Server::None, Outcome::Fails},
        TargetCase{"CommandSleeping", "|sleep {sleep}", Server::None, Outcome::Fails, Check::NothingLeftRunning},
        TargetCase{"FifoNeverRead", "printer.fifo", Server::None, Outcome::Fails, Check::None, nullptr, false, true},
        TargetCase{"TheFormFileItself", "MeriVand.Txt", Server::None, Outcome::Fails, Check::FormUnchanged},
        TargetCase{"SigtermWhileAFifoHoldsThePrintout", "printer.fifo", Server::None, Outcome::EndsBySigterm,
                   Check::None, nullptr, false, true},
        TargetCase{"SigtermWhileTheSchedulerDoesNotAnswer", "cups:office", Server::Stalled, Outcome::EndsBySigterm}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace merivand::spooler
