// The session runs in a child process whose controlling terminal is a fresh
// pseudo-terminal; the test holds the master (to type and to read what the
// child sends) and a slave descriptor (to read the modes even after the
// child is gone). The child reports what it saw as lines on a pipe.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/input_thread.h"
#include "support/fakes.h"
#include "support/pty_child.h"
#include "support/terminal_modes.h"

namespace merivand {
namespace {

using testing::ModesDiff;

using Clock = testing::SteadyClock;
// Every wait is bounded by this; none of the checks depends on how long anything takes.
constexpr auto kBound = std::chrono::seconds(3);

int MillisLeft(Clock::time_point end) {
  return static_cast<int>(
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

// Child side --------------------------------------------------------------

void Say(int report, const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = write(report, text.data(), text.size());
}

template <typename Condition>
bool WaitFor(Keyboard& keyboard, Condition done) {
  const auto end = Clock::now() + kBound;
  while (!done()) {
    if (Clock::now() >= end) return false;
    keyboard.Wait(0.05, keyboard.Presses());
  }
  return true;
}

const char* Name(StopReason reason) {
  switch (reason) {
    case StopReason::None:
      return "None";
    case StopReason::Signal:
      return "Signal";
    case StopReason::HangUp:
      return "HangUp";
    case StopReason::Quit:
      return "Quit";
  }
  return "?";
}

std::unique_ptr<TerminalSession> OpenOrSay(int report) {
  std::string error;
  auto session = TerminalSession::Open(error);
  if (!session) Say(report, "open failed: " + error);
  return session;
}

// Parent side -------------------------------------------------------------

// The child on a pseudo-terminal of its own (support/pty_child.h), with a
// pipe on which it reports lines. The terminal starts in modes a shell might
// leave, so that restoring has to bring back these rather than defaults.
class PtyChild {
 public:
  // Runs `body` in a child; what it returns is the child's exit code. With
  // `controlling` false the child runs in a new session without a terminal.
  explicit PtyChild(const std::function<int(int report)>& body, bool controlling = true) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    report_ = ends[0];
    testing::PtyOptions options;
    options.controlling = controlling;
    options.modes = [](termios& modes) {
      modes.c_iflag |= IXANY;
      modes.c_cc[VERASE] = 0x08;
    };
    const int sayTo = ends[1];
    child_.emplace(options, [&] { return body(sayTo); });
    close(ends[1]);
  }
  ~PtyChild() {
    child_.reset();
    close(report_);
  }

  pid_t pid() const { return child_->Pid(); }
  int master() const { return child_->Master(); }
  const termios& ModesBefore() const { return child_->ModesBefore(); }
  termios ModesNow() const { return child_->ModesNow(); }

  // The next line the child reported.
  std::string Line() {
    std::string line;
    const auto end = Clock::now() + kBound;
    for (;;) {
      pollfd ready{report_, POLLIN, 0};
      if (poll(&ready, 1, MillisLeft(end)) <= 0 && MillisLeft(end) == 0) return line + "<no answer>";
      char c = 0;
      const ssize_t got = read(report_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return line + "<end>";
      if (c == '\n') return line;
      line += c;
    }
  }

  void Type(std::string_view bytes) { EXPECT_TRUE(child_->Send(bytes, kBound)); }

  // Reads what the child sent to its terminal until `text` has come.
  bool ScreenReceives(std::string_view text) {
    const auto end = Clock::now() + kBound;
    for (;;) {
      const bool open = child_->Drain(screen_);
      if (screen_.find(text) != std::string::npos) return true;
      if (!open || Clock::now() >= end) return false;
      child_->WaitReadable(end);
    }
  }
  const std::string& Screen() const { return screen_; }

  void CloseMaster() { child_->CloseMaster(); }

  // The child's wait status; -1 when it neither ended nor stopped in time.
  int Wait(bool orStop = false) { return child_->Wait(Clock::now() + kBound, orStop).value_or(-1); }

 private:
  int report_ = -1;
  std::optional<testing::PtyChild> child_;
  std::string screen_;
};

bool Exited0(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
bool DiedBy(int status, int signo) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signo; }

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Starts the keyboard thread in the child and reports "ready". With
// `flowReads` the keyboard's waits read the terminal themselves, as in the
// program.
struct InputChild {
  explicit InputChild(int report, bool flowReads = false) {
    session = OpenOrSay(report);
    if (!session) return;
    session->SetRestoreSequence("<restore>");
    if (flowReads) keyboard.SetWaiter(&input.FlowWaiter());
    input.Start(*session, keyboard, display, KeyDecoder(TerminfoKeys{}, true),
                [this](int rows, int cols) { resized = rows * 1000 + cols; });
    Say(report, "ready");
  }
  Keyboard keyboard;
  testing::RecordingDisplay display;
  std::atomic<int> resized{0};
  std::unique_ptr<TerminalSession> session;
  // Last, so that the keyboard thread ends before what it feeds goes away.
  InputThread input;
};

// Session --------------------------------------------------------------------

TEST(TerminalSession, RawModeWhileOpenAndEveryModeBackAfterwards) {
  struct Case {
    const char* name;
    bool explicitRestore;
  };
  for (const Case& c : {Case{"Restore twice", true}, Case{"destructor only", false}}) {
    SCOPED_TRACE(c.name);
    PtyChild child([&](int report) {
      auto session = OpenOrSay(report);
      if (!session) return 1;
      Say(report, TerminalSession::Interactive() ? "raw, interactive" : "raw, redirected");
      char go = 0;
      if (read(session->fd(), &go, 1) != 1) return 2;
      session->SetRestoreSequence("<restore>");
      if (c.explicitRestore) {
        session->Restore();
        session->Restore();
        session->Write("<after>");
      }
      return 0;
    });
    ASSERT_EQ(child.Line(), "raw, interactive");
    const termios raw = child.ModesNow();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    child.Type("g");  // a single key, no Enter: only raw mode lets it through
    EXPECT_TRUE(Exited0(child.Wait()));
    EXPECT_TRUE(child.ScreenReceives(c.explicitRestore ? "<restore><after>" : "<restore>")) << child.Screen();
    EXPECT_EQ(Count(child.Screen(), "<restore>"), 1u);
    EXPECT_EQ(ModesDiff(child.ModesBefore(), child.ModesNow()), "");
  }
}

TEST(TerminalSession, RedirectedStandardStreamsLeaveTheScreenOnTheTerminal) {
  PtyChild child([](int report) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    auto session = OpenOrSay(report);
    if (!session) return 1;
    Say(report, TerminalSession::Interactive() ? "interactive" : "redirected");
    session->Write("<screen>");
    return 0;
  });
  EXPECT_EQ(child.Line(), "redirected");
  EXPECT_TRUE(child.ScreenReceives("<screen>"));
  EXPECT_TRUE(Exited0(child.Wait()));
}

TEST(TerminalSession, WithoutControllingTerminalOpenFailsWithAReason) {
  PtyChild child(
      [](int report) {
        std::string error;
        const bool opened = TerminalSession::Open(error) != nullptr;
        Say(report, opened ? "opened" : error.empty() ? "no reason" : "failed");
        Say(report, error.find('\n') == std::string::npos ? "one line" : "several lines");
        return 0;
      },
      /*controlling=*/false);
  EXPECT_EQ(child.Line(), "failed");
  EXPECT_EQ(child.Line(), "one line");
  EXPECT_TRUE(Exited0(child.Wait()));
}

TEST(TerminalSession, CrashSignalRestoresTheTerminalAndEndsTheProcessBySignal) {
  for (int signo : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(signo));
    PtyChild child([signo](int report) {
      auto session = OpenOrSay(report);
      if (!session) return 1;
      session->SetRestoreSequence("<restore>");
      raise(signo);
      return 2;
    });
    EXPECT_TRUE(DiedBy(child.Wait(), signo));
    EXPECT_TRUE(child.ScreenReceives("<restore>"));
    EXPECT_EQ(ModesDiff(child.ModesBefore(), child.ModesNow()), "");
  }
}

TEST(TerminalSession, StopFromOutsideGivesTheTerminalBackAndContinueTakesItAgain) {
  PtyChild child([](int report) {
    InputChild input(report);
    if (!input.session) return 1;
    if (!WaitFor(input.keyboard, [&] { return input.display.redraws > 0; })) return 2;
    Say(report, "redrawn");
    // Stay in raw mode until the test has looked.
    return WaitFor(input.keyboard, [&] { return input.keyboard.Presses() > 0; }) ? 0 : 3;
  });
  ASSERT_EQ(child.Line(), "ready");
  kill(child.pid(), SIGTSTP);
  const int stopped = child.Wait(/*orStop=*/true);
  ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped));
  EXPECT_TRUE(child.ScreenReceives("<restore>"));
  EXPECT_EQ(ModesDiff(child.ModesBefore(), child.ModesNow()), "");

  kill(child.pid(), SIGCONT);
  EXPECT_EQ(child.Line(), "redrawn");
  EXPECT_EQ(child.ModesNow().c_lflag & (ICANON | ECHO), 0u);
  child.Type("q");
  EXPECT_TRUE(Exited0(child.Wait()));
  EXPECT_EQ(ModesDiff(child.ModesBefore(), child.ModesNow()), "");
}

TEST(TerminalSession, EndBySignalDiesEvenWhenTheSignalWasIgnoredAndBlocked) {
  PtyChild child([](int) -> int {
    signal(SIGTERM, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    TerminalSession::EndBySignal(SIGTERM);
  });
  EXPECT_TRUE(DiedBy(child.Wait(), SIGTERM));
}

// Input ----------------------------------------------------------------------

TEST(TerminalInput, TypedKeysReachTheKeyboardAndRefusedOnesBeep) {
  const std::vector<std::string> expected = {
      "0 59 0",  // F1 as SS3 P
      "97 0 0",  // a
      "3 0 0",   // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\ are keys, not signals or flow control
      "26 0 0", "19 0 0", "17 0 0", "28 0 0",
      "13 0 0",  // Enter stays a carriage return
      "27 0 0",  // a lone Esc, told from a sequence once the wait is over
  };
  PtyChild child([&](int report) {
    InputChild input(report);
    if (!input.session) return 1;
    WaitFor(input.keyboard, [&] { return input.keyboard.Presses() >= expected.size(); });
    input.input.Stop();
    while (auto key = input.keyboard.Take()) {
      Say(report, std::to_string(key->ch) + " " + std::to_string(key->scan) + " " + std::to_string(key->mods));
    }
    Say(report, "beeps " + std::to_string(input.display.beeps));
    return 0;
  });
  ASSERT_EQ(child.Line(), "ready");
  child.Type(
      "\x1bOP\xe2\x82\xac"
      "a\x03\x1a\x13\x11\x1c\r\x1b");  // the euro sign has no code page 437 byte
  for (const std::string& key : expected) EXPECT_EQ(child.Line(), key);
  EXPECT_EQ(child.Line(), "beeps 1");
  EXPECT_TRUE(Exited0(child.Wait()));
}

// The flow that waits reads the terminal itself; while it is busy elsewhere
// the keyboard thread reads, so a key still arrives without a wait. Either
// way every key comes, once and in order.
TEST(TerminalInput, KeysReachTheKeyboardWhetherTheFlowWaitsOrIsBusy) {
  PtyChild child([](int report) {
    InputChild input(report, /*flowReads=*/true);
    if (!input.session) return 1;
    Keyboard& keyboard = input.keyboard;
    std::string got;
    auto take = [&] {
      while (auto key = keyboard.Take())
        got += key->IsExtended() ? "<F" + std::to_string(key->scan - 58) + ">"
                                 : std::string(1, static_cast<char>(key->ch));
    };
    auto waitFor = [&](std::size_t presses) {
      const auto end = Clock::now() + kBound;
      while (keyboard.Presses() < presses && Clock::now() < end) keyboard.Wait(0.05, keyboard.Presses());
    };
    waitFor(3);  // "ab" and F1, read by the waiting flow
    take();
    Say(report, "waited " + got);
    // Busy: no wait, nothing taken, for longer than the hand-over.
    const auto busyUntil = Clock::now() + kBound;
    while (keyboard.Presses() < 6 && Clock::now() < busyUntil)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    take();
    Say(report, "busy " + got);
    waitFor(8);  // the flow reads again
    take();
    Say(report, "waited again " + got);
    return 0;
  });
  ASSERT_EQ(child.Line(), "ready");
  child.Type("ab\x1bOP");
  EXPECT_EQ(child.Line(), "waited ab<F1>");
  child.Type("cd\x1bOQ");
  EXPECT_EQ(child.Line(), "busy ab<F1>cd<F2>");
  child.Type("\x1b[14~e");
  EXPECT_EQ(child.Line(), "waited again ab<F1>cd<F2><F4>e");
  EXPECT_TRUE(Exited0(child.Wait()));
}

// Whoever reads when it goes, the keyboard thread or the waiting flow.
TEST(TerminalInput, TerminalGoingAwayRequestsAHangUpStop) {
  for (const bool flowReads : {false, true}) {
    SCOPED_TRACE(flowReads ? "the flow reads" : "the thread reads");
    PtyChild child([flowReads](int report) {
      InputChild input(report, flowReads);
      if (!input.session) return 1;
      // The hang-up also signals the session leader; here only the read side is under test.
      signal(SIGHUP, SIG_IGN);
      Say(report, "listening");
      WaitFor(input.keyboard, [&] { return input.keyboard.Stop() != StopReason::None; });
      Say(report,
          std::string("stop ") + Name(input.keyboard.Stop()) + " " + std::to_string(input.keyboard.StopSignal()));
      return 0;
    });
    ASSERT_EQ(child.Line(), "ready");
    ASSERT_EQ(child.Line(), "listening");
    child.CloseMaster();
    EXPECT_EQ(child.Line(), "stop HangUp 0");
    EXPECT_TRUE(Exited0(child.Wait()));
  }
}

TEST(TerminalInput, SignalFromOutsideRequestsAStop) {
  for (const bool flowReads : {false, true}) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(strsignal(signo)) + (flowReads ? ", the flow waiting" : ""));
      PtyChild child([flowReads](int report) {
        InputChild input(report, flowReads);
        if (!input.session) return 1;
        WaitFor(input.keyboard, [&] { return input.keyboard.Stop() != StopReason::None; });
        Say(report,
            std::string("stop ") + Name(input.keyboard.Stop()) + " " + std::to_string(input.keyboard.StopSignal()));
        return 0;
      });
      ASSERT_EQ(child.Line(), "ready");
      kill(child.pid(), signo);
      EXPECT_EQ(child.Line(), "stop Signal " + std::to_string(signo));
      EXPECT_TRUE(Exited0(child.Wait()));
    }
  }
}

TEST(TerminalInput, ResizeReportsTheNewSizeAndAsksForARedraw) {
  PtyChild child([](int report) {
    InputChild input(report);
    if (!input.session) return 1;
    WaitFor(input.keyboard, [&] { return input.resized != 0 && input.display.redraws > 0; });
    Say(report, "resized " + std::to_string(input.resized) + ", session " + std::to_string(input.session->rows()) +
                    "x" + std::to_string(input.session->cols()));
    return 0;
  });
  ASSERT_EQ(child.Line(), "ready");
  winsize size{30, 100, 0, 0};
  ASSERT_EQ(ioctl(child.master(), TIOCSWINSZ, &size), 0);
  EXPECT_EQ(child.Line(), "resized 30100, session 30x100");
  EXPECT_TRUE(Exited0(child.Wait()));
}

}  // namespace
}  // namespace merivand
