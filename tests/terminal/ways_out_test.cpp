// Every way out of the program other than its own keys, and what each leaves
// behind: signals from outside and crashes, a stop and a continue, the
// terminal going away, redirected output, and the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/processes.h"

extern char** environ;

namespace merivand::terminal {
namespace {

const std::string kKeyBar = "F1 > Created Car Info.   F3 > Print Car Info.   F5 > Eject     F9 > Quit";
using testing::ProcessState;

const std::string kIntroLine = "   This Program Helps Drivers Provide Needed Information Who Have";

// The last row with anything on it, 0 when the screen is blank.
int LastUsedRow(const PtyTerminal& t) {
  int last = 0;
  for (int r = 1; r <= 25; ++r) {
    if (t.Row(r).find_first_not_of(' ') != std::string::npos) last = r;
  }
  return last;
}

// What a shell needs back: its modes, a visible cursor, no colour left set,
// and the cursor at the start of a line below `keep`, the last row that the
// shell's next line must not write over.
std::string HandBackFaults(const PtyTerminal& t, int keep) {
  std::string faults;
  const std::string modes = ModesDiff(t.InitialTermios(), t.Termios());
  if (!modes.empty()) faults += "modes not restored: " + modes + "\n";
  if (!t.CursorVisible()) faults += "cursor hidden\n";
  if (t.MouseReporting()) faults += "mouse reporting left on\n";
  const std::vector<std::string> sgr = SgrParameters(t.Output());
  if (sgr.empty() || (sgr.back() != "" && sgr.back() != "0")) {
    faults += "colour left set: last SGR is '" + (sgr.empty() ? std::string("(none)") : sgr.back()) + "'\n";
  }
  const auto [row, col] = t.CursorPosition();
  if (col != 1 || row <= keep) {
    faults += "cursor left at row " + std::to_string(row) + " col " + std::to_string(col) +
              ", not at the start of a row below row " + std::to_string(keep) + "\n";
  }
  return faults;
}

// Everything the program left on the screen is kept.
std::string HandBackFaults(const PtyTerminal& t) { return HandBackFaults(t, LastUsedRow(t)); }

// Marks the emulated screen as another program would, so that only a full
// repaint by the program clears it again.
void Scribble(PtyTerminal& t) {
  t.Pump();
  t.Emulate("\x1b[0m\x1b[2J\x1b[10;30Hscribble\x1b[?25h");
}

// Where the program's main thread sleeps in the kernel.
std::string MainThreadWaits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/wchan");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool BlockedWriting(pid_t pid) {
  const std::string where = MainThreadWaits(pid);
  return where.find("tty") != std::string::npos || where == "wait_woken";
}

// How many reads the program has made (of the terminal, for the most part).
long ReadCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; in >> name;) {
    long value = 0;
    in >> value;
    if (name == "syscr:") return value;
  }
  return -1;
}

// Polls `done` for at most `seconds` without reading the terminal: one that
// has stopped reading stays so.
bool WithoutReading(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(10000);
  }
  return true;
}

// The terminal stops reading; full repaints (one a resize signal) fill it
// until the program's main flow hangs in its write, and stays there.
bool FillTheTerminal(PtyTerminal& t) {
  for (int i = 0; i < 400 && !BlockedWriting(t.Pid()); ++i) {
    t.Signal(SIGWINCH);
    ::usleep(10000);
  }
  return BlockedWriting(t.Pid());
}

bool MainScreenRepainted(PtyTerminal& t) {
  return t.WaitFor(
      [&] {
        return t.Text(22, 3, 72) == kKeyBar && t.Text(6, 1, 65) == kIntroLine &&
               t.Text(2, 25, 19) == "Merivad Information" && t.Text(10, 30, 8) == std::string(8, ' ') &&
               !t.CursorVisible();
      },
      5);
}

// ---------------------------------------------------------------------------

// Where the program is when the signal comes.
enum class Place {
  MainScreen,
  // A line input: the cursor shown as an underline, the colour set.
  LineInput,
  // Blocked in a printer write that never returns (a FIFO that is never read).
  BlockedPrinting,
  // Blocked writing to a terminal that has stopped reading, when a key
  // comes that beeps (the euro sign: not in the code page).
  BeepOnAStuckTerminal,
  // Blocked the same way, then stopped and continued from outside.
  StopOnAStuckTerminal,
};

// Nobody reads the terminal from before the signal to the program's end.
bool Stuck(Place p) { return p == Place::BeepOnAStuckTerminal || p == Place::StopOnAStuckTerminal; }

struct SignalCase {
  int signo;
  Place place;
};

const char* PlaceName(Place p) {
  switch (p) {
    case Place::MainScreen:
      return "on the main screen";
    case Place::LineInput:
      return "in a line input";
    case Place::BlockedPrinting:
      return "blocked printing";
    case Place::BeepOnAStuckTerminal:
      return "after a beep on a stuck terminal";
    case Place::StopOnAStuckTerminal:
      return "after a stop on a stuck terminal";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, const SignalCase& c) {
  return out << sigabbrev_np(c.signo) << " " << PlaceName(c.place);
}

class OutsideSignal : public ::testing::TestWithParam<SignalCase> {};

// Outside signals and crash signals alike end the program by that signal
// within a second, wherever it is (also blocked in a write, to the printer or
// to a terminal nobody reads), with the terminal handed back and what the
// program left on the screen kept.
TEST_P(OutsideSignal, EndsByThatSignalAndHandsTheTerminalBack) {
  const SignalCase& c = GetParam();
  LaunchOptions options;
  if (c.place == Place::BlockedPrinting) options.env["MERIVAND_LPT1"] = "printer.fifo";
  PtyTerminal t(options);
  int reader = -1;
  if (c.place == Place::BlockedPrinting) {
    const std::string fifo = (t.Dir() / "printer.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader that never reads: the printer's writes fill the pipe and wait.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string form;
    for (int i = 0; i < 2000; ++i) form += std::string(100, 'x') + "\r\n";
    t.WriteFile("MeriVand.Txt", form);
  }
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  if (c.place == Place::LineInput) {
    ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
    t.Send("abc");
    ASSERT_TRUE(t.WaitForText(6, 12, "abc", 5)) << t.Dump();
    ASSERT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
  if (c.place == Place::BlockedPrinting) {
    t.Key("F3");
    // The page in the pipe, and the main flow waiting for room that never comes.
    ASSERT_TRUE(t.WaitFor(
        [&] {
          int queued = 0;
          return ioctl(reader, FIONREAD, &queued) == 0 && queued > 0 && MainThreadWaits(t.Pid()) == "do_sys_poll";
        },
        10))
        << "the printer never filled the pipe\n"
        << t.Dump();
    ASSERT_TRUE(t.Running()) << "the printer should hold the program";
  }
  if (Stuck(c.place)) {
    ASSERT_TRUE(FillTheTerminal(t)) << "the main thread waits in " << MainThreadWaits(t.Pid());
  }
  if (c.place == Place::BeepOnAStuckTerminal) {
    // Taken by the keyboard thread while the main flow holds the screen.
    const long reads = ReadCalls(t.Pid());
    t.Send("\xe2\x82\xac");
    ASSERT_TRUE(WithoutReading([&] { return ReadCalls(t.Pid()) > reads; }, 5)) << "the key was never read";
  }
  if (c.place == Place::StopOnAStuckTerminal) {
    t.Signal(SIGTSTP);
    ASSERT_TRUE(WithoutReading([&] { return ProcessState(t.Pid()) == 'T'; }, 5)) << "not stopped";
    t.Signal(SIGCONT);
    ASSERT_TRUE(WithoutReading([&] { return (t.Termios().c_lflag & ICANON) == 0; }, 5)) << "not raw again";
  }
  ASSERT_TRUE(t.Running());
  const auto sent = std::chrono::steady_clock::now();
  t.Signal(c.signo);
  std::optional<ExitStatus> end;
  if (Stuck(c.place)) {
    end = t.WaitExitUnread(5);
  } else {
    t.WaitFor([&] { return !t.Running(); }, 5);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
  if (!Stuck(c.place)) end = t.WaitExit(5);
  if (reader >= 0) close(reader);
  ASSERT_TRUE(end) << "still running; the main thread waits in " << MainThreadWaits(t.Pid()) << "\n" << t.Dump();
  // A second, and scheduling slack on a loaded machine.
  EXPECT_LE(took.count(), 1.5) << "the signal took that long to end the program";
  EXPECT_EQ(end->signal, c.signo) << "exit code " << end->code;
  if (Stuck(c.place)) {
    // The modes are set at once. The bytes of the way back (colours, cursor,
    // keypad, mouse) cannot be checked: a terminal that takes nothing gets
    // none of them, the way out gives up on them after a moment. Nor what
    // the program left: the terminal holds part of a frame.
    EXPECT_EQ(ModesDiff(t.InitialTermios(), t.Termios()), "") << "the modes given back";
    return;
  }
  EXPECT_EQ(HandBackFaults(t), "") << t.Dump();
  EXPECT_EQ(KeypadTransmits(t.Output()), false) << "the keypad given back";
  EXPECT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own cursor shape";
  if (c.place == Place::LineInput) {
    EXPECT_EQ(t.Text(6, 1, 14), "Your Name: abc") << "what the program left stays";
  } else {
    EXPECT_EQ(t.Text(2, 25, 19), "Merivad Information") << "what the program left stays";
    EXPECT_EQ(t.Text(22, 3, 72), kKeyBar) << "what the program left stays";
  }
}

std::vector<SignalCase> EverySignalEverywhere() {
  std::vector<SignalCase> cases;
  for (const int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGSEGV, SIGABRT}) {
    for (const Place place : {Place::MainScreen, Place::LineInput, Place::BlockedPrinting, Place::BeepOnAStuckTerminal,
                              Place::StopOnAStuckTerminal}) {
      cases.push_back({signo, place});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  std::string place = PlaceName(info.param.place);
  // "on the main screen" -> "OnTheMainScreen"
  std::string name = sigabbrev_np(info.param.signo);
  bool upper = true;
  for (const char ch : place) {
    if (ch == ' ') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      upper = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Signals, OutsideSignal, ::testing::ValuesIn(EverySignalEverywhere()), CaseName);

// The terminal runs raw: Ctrl+Z and Ctrl+\ are keys, not signals.
TEST(RawKeys, CtrlZAndCtrlBackslashNeitherStopNorEndTheProgram) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  auto withoutClock = [&] {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += r == 3 ? std::string(80, '.') : t.Row(r);
    return s;
  };
  const std::string before = withoutClock();
  const std::string time = t.Text(3, 60, 8);
  t.Send("\x1a\x1c");
  // The clock going on shows the program ran past the keys.
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 5)) << t.Dump();
  ASSERT_TRUE(t.Running());
  EXPECT_NE(ProcessState(t.Pid()), 'T');
  EXPECT_EQ(withoutClock(), before) << t.Dump();

  // In a line input they have no editing meaning: a beep each, nothing typed.
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  // Sent one at a time: keys that come together beep once.
  for (const char* key : {"\x1a", "\x1c"}) {
    const int bells = t.Bells();
    t.Send(key);
    EXPECT_TRUE(t.WaitFor([&] { return t.Bells() > bells; }, 5)) << "no beep for " << Escaped(key);
  }
  t.Send("x");
  EXPECT_TRUE(t.WaitForText(6, 12, "x ", 5)) << t.Dump();

  t.Send("\x1b[20~\r");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
}

// Stopped from outside, the program gives the terminal back; continued, it
// takes it again and draws everything anew, cursor included.
TEST(StopAndContinue, GivesTheTerminalBackWhileStoppedAndRedrawsOnContinue) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("abc");
  ASSERT_TRUE(t.WaitForText(6, 12, "abc", 5)) << t.Dump();

  t.Signal(SIGTSTP);
  ASSERT_TRUE(t.WaitFor([&] { return ProcessState(t.Pid()) == 'T'; }, 5)) << "state " << ProcessState(t.Pid());
  // What it wrote before stopping may still be on its way.
  t.WaitFor([&] { return HandBackFaults(t).empty(); }, 2);
  EXPECT_EQ(HandBackFaults(t), "") << t.Dump();
  EXPECT_EQ(KeypadTransmits(t.Output()), false) << "the keypad given back while stopped";

  Scribble(t);
  t.Signal(SIGCONT);
  EXPECT_TRUE(t.WaitFor(
      [&] {
        return t.Text(6, 1, 15) == "Your Name: abc " && t.Text(17, 1, 19) == "Driver's License #:" &&
               t.Text(2, 25, 19) == "Merivad Information" && t.Text(10, 30, 8) == std::string(8, ' ') &&
               t.CursorVisible() && t.CursorPosition() == std::make_pair(6, 15) &&
               t.CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE;
      },
      5))
      << t.Dump();
  EXPECT_NE(ProcessState(t.Pid()), 'T');
  EXPECT_EQ(t.Termios().c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again after the continue";
  EXPECT_EQ(KeypadTransmits(t.Output()), true) << "the keypad taken again after the continue";

  // Typing goes on where it was.
  t.Send("d\r\x1b[20~\r");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(HandBackFaults(t), "") << t.Dump();
}

// A continue that comes right after the stop, while the stop may still be
// giving the terminal back, ends the stop; the program goes on in raw mode,
// its keys working, never in the modes it gave back. Again and again: the
// continue comes at another point of the way back each time.
TEST(StopAndContinue, AContinueRightAfterTheStopLeavesTheProgramRaw) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  std::string typed;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    t.Signal(SIGTSTP);
    t.Signal(SIGCONT);
    ASSERT_TRUE(t.WaitFor(
        [&] {
          // Stopped after all: the continue came before the stop began.
          if (ProcessState(t.Pid()) == 'T') t.Signal(SIGCONT);
          return (t.Termios().c_lflag & (ICANON | ECHO | ISIG)) == 0;
        },
        5))
        << "not raw after the continue";
    typed += static_cast<char>('a' + round % 26);
    t.Send(typed.substr(typed.size() - 1));
    ASSERT_TRUE(t.WaitForText(6, 12, typed, 5)) << t.Dump();
  }
  EXPECT_NE(ProcessState(t.Pid()), 'T');
}

TEST(Resize, SigwinchWithoutAChangeRedrawsTheWholeScreen) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  Scribble(t);
  t.Signal(SIGWINCH);
  EXPECT_TRUE(MainScreenRepainted(t)) << t.Dump();
}

TEST(TerminalGone, ClosingTheTerminalEndsTheProgramPromptly) {
  PtyTerminal t;
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.CloseMaster();
  const auto end = t.WaitExit(3);
  ASSERT_TRUE(end) << "still running 3 s after the terminal went away";
  EXPECT_TRUE(end->signal == SIGHUP || end->code == 129) << "code " << end->code << " signal " << end->signal;
}

// Output redirected: the screen stays on the terminal, and the error report
// ends without waiting for a key.
TEST(Redirected, StandardOutputToAFileLeavesTheScreenOnTheTerminal) {
  LaunchOptions options;
  options.env["MERIVAND_LPT1"] = "/nonexistent-dir/lp";
  options.stdoutFile = "stdout.txt";
  PtyTerminal t(options);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_EQ(t.Text(22, 3, 72), kKeyBar);

  t.Key("F5");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << "no exit without a key press\n" << t.Dump();
  EXPECT_EQ(end->code, 255);
  const std::string screen = t.Screen();
  const std::size_t report = screen.find("Device unavailable");
  const std::size_t reportEnd = screen.find(" at address ", report);
  ASSERT_NE(reportEnd, std::string::npos) << t.Dump();
  EXPECT_EQ(screen.find("Press any key"), std::string::npos) << t.Dump();
  // The report goes where the cursor was, over the main screen; the shell goes on below it.
  EXPECT_EQ(HandBackFaults(t, static_cast<int>((reportEnd + 20) / 80) + 1), "") << t.Dump();
  EXPECT_EQ(Escaped(t.ReadFile("stdout.txt").value_or("(no file)")), "");
}

// ---------------------------------------------------------------------------
// The command line, without a terminal.

struct CommandResult {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// The program with the arguments, its standard output into a pipe or, with
// outputFull, into /dev/full, where every write fails.
CommandResult RunProgram(const std::vector<std::string>& args, bool outputFull = false) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFull) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::string binary = MERIVAND_BINARY;
  std::vector<std::string> argText = {binary};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  CommandResult r;
  if (spawned != 0) throw std::runtime_error("cannot run " + binary);
  // Small outputs: each fits a pipe's buffer, so reading one after the other cannot block.
  r.out = ReadAll(out[0]);
  r.err = ReadAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(CommandLine, ReadAsGnuProgramsReadTheirs) {
  const std::regex usage(
      "^Usage: merivand \\[OPTION\\]\n[\\s\\S]*\n  -h, --help[\\s\\S]*\n  -V, --version[\\s\\S]*"
      "\nReport problems as README.md says[\\s\\S]*/usr/share/doc/merivand.\n$");
  const std::regex version(
      "^merivand [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright \\(C\\) 2026 The MeriVand authors\nLicense MIT: [^\n]*\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n$");
  const std::regex unwritten("^merivand: cannot write to standard output: No space left on device\n$");
  const struct {
    std::vector<std::string> args;
    bool outputFull;  // standard output on a full disk: the text cannot be written
    int code;
    const std::regex* out;  // nullptr: nothing
    std::string complaint;  // the first of the two lines on standard error; empty: none
  } kCases[] = {
      {{"--help"}, false, 0, &usage, ""},
      {{"-h"}, false, 0, &usage, ""},
      {{"--he"}, false, 0, &usage, ""},
      {{"--version"}, false, 0, &version, ""},
      {{"-V"}, false, 0, &version, ""},
      {{"--vers"}, false, 0, &version, ""},
      {{"--help", "--version"}, false, 0, &usage, ""},
      {{"-Vh"}, false, 0, &version, ""},
      {{"-hx"}, false, 0, &usage, ""},
      {{"operand", "--version"}, false, 0, &version, ""},
      {{"--bogus"}, false, 2, nullptr, "merivand: unknown option '--bogus'"},
      {{"-x"}, false, 2, nullptr, "merivand: unknown option '-x'"},
      {{"--bogus", "--help"}, false, 2, nullptr, "merivand: unknown option '--bogus'"},
      {{"--help=yes"}, false, 2, nullptr, "merivand: option '--help' doesn't allow an argument"},
      {{"operand"}, false, 2, nullptr, "merivand: extra operand 'operand'"},
      {{"-"}, false, 2, nullptr, "merivand: extra operand '-'"},
      {{"--", "--help"}, false, 2, nullptr, "merivand: extra operand '--help'"},
      {{"--help"}, true, 1, nullptr, ""},
      {{"-V"}, true, 1, nullptr, ""},
  };
  for (const auto& c : kCases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    if (c.outputFull) name += ">/dev/full";
    SCOPED_TRACE(name);
    const CommandResult r = RunProgram(c.args, c.outputFull);
    EXPECT_EQ(r.code, c.code);
    if (c.out != nullptr) {
      EXPECT_TRUE(std::regex_search(r.out, *c.out)) << r.out;
      // Read in the terminal it is asked from: no line wider than 80 columns.
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (c.outputFull) {
      EXPECT_TRUE(std::regex_search(r.err, unwritten)) << r.err;
    } else if (c.complaint.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err, c.complaint + "\nTry 'merivand --help' for more information.\n");
    }
  }
}

}  // namespace
}  // namespace merivand::terminal
