#include "platform/terminal/input_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "contracts/wipe_secret.h"
#include "platform/posix/descriptors.h"
#include "platform/terminal/terminal_display.h"

namespace merivand {
namespace {

std::int64_t NowMs() { return KeyDecoder::MonotonicMs(); }

// How long the program's flow has to answer a stop request before the
// keyboard thread ends the process itself, and how long giving the terminal
// back may take then: together under the second a signal is given.
constexpr std::int64_t kStopGraceMs = 600;
constexpr std::int64_t kRestoreLimitMs = 250;
// A hang-up ends the program with this code (as the program's flow does).
constexpr int kHangUpExit = 129;

// Gives the terminal back, but for kRestoreLimitMs at most: a write or a
// mode change that hangs in the kernel is left behind.
void RestoreWithin() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([done] {
      TerminalSession::RestoreNow();
      done->store(true);
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread to spare: the end matters more
  }
  const std::int64_t deadline = NowMs() + kRestoreLimitMs;
  while (!done->load() && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// What the keyboard thread and the waiting flow know of each other.
struct InputThread::HandOver {
  // Fires kHandOverMs after a wait ended, or at once when the flow needs the
  // thread to look again.
  int timer = -1;
  // Wakes the waiting flow when the thread delivered, woke or stopped.
  int wake = -1;
  std::atomic<bool> flowWaits{false};
  std::atomic<bool> threadReads{true};
  std::atomic<bool> flowPolling{false};
  // The flow found the terminal gone: the thread watches over the end.
  std::atomic<bool> flowLostTerminal{false};
  // The flow's own: the hand-over timer is running.
  bool armed = false;

  void SetTimer(long nanos) const {
    itimerspec when{};
    when.it_value.tv_sec = nanos / 1000000000;
    when.it_value.tv_nsec = nanos % 1000000000;
    ::timerfd_settime(timer, 0, &when, nullptr);
  }
  // The flow's side. Either side stores its own flag before it looks at the
  // other's, so at least one of them sees the other: both reading for a
  // moment costs a wake-up, neither reading cannot happen.
  void FlowWaits() {
    flowWaits.store(true);
    if (threadReads.load()) {
      SetTimer(1);
    } else if (armed) {
      SetTimer(0);
    }
    armed = false;
  }
  void FlowBusy() {
    flowWaits.store(false);
    SetTimer(static_cast<long>(kHandOverMs) * 1000000);
    armed = true;
  }
  // The thread's side, when the timer fired.
  void ThreadDecides() {
    threadReads.store(true);
    if (flowWaits.load()) threadReads.store(false);
  }
};

class InputThread::Waiter final : public InputWaiter {
 public:
  explicit Waiter(InputThread& owner) : owner_(owner) {}

  void Wait(Keyboard& keyboard, double seconds, std::uint64_t seenPresses) override {
    HandOver& h = *owner_.handOver_;
    TerminalReader* reader = owner_.reader_.get();
    if (reader == nullptr || h.wake < 0) {
      keyboard.BlockingWait(seconds, seenPresses);
      return;
    }
    using Clock = std::chrono::steady_clock;
    const bool timed = seconds >= 0;
    const Clock::time_point end =
        timed ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))
              : Clock::time_point::max();
    h.FlowWaits();
    for (;;) {
      // Noted before the keyboard is looked at, and Notify looks after the
      // keyboard changed: a press in between still writes the wake-up. Both
      // sides read-modify-write the flag, so whichever comes second in its
      // order sees what the first did (and the thread sanitizer sees it too).
      h.flowPolling.exchange(true);
      if (keyboard.WaitOver(seenPresses)) break;
      std::int64_t nanos = -1;
      if (timed) nanos = std::max<std::int64_t>(0, std::chrono::nanoseconds(end - Clock::now()).count());
      if (const int millis = reader->MillisToDeadline(1000); millis >= 0) {
        const std::int64_t decoder = std::int64_t{millis} * 1000000;
        nanos = nanos < 0 ? decoder : std::min(nanos, decoder);
      }
      timespec limit{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
      std::array<pollfd, 2> watched = {pollfd{owner_.session_->fd(), POLLIN, 0}, pollfd{h.wake, POLLIN, 0}};
      const int ready = ::ppoll(watched.data(), watched.size(), nanos < 0 ? nullptr : &limit, nullptr);
      h.flowPolling.store(false);
      if (ready < 0 && errno != EINTR) {
        // Not to be waited on here: the thread reads, the keyboard's own wait waits.
        h.FlowBusy();
        h.SetTimer(1);
        keyboard.BlockingWait(timed ? std::max(0.0, std::chrono::duration<double>(end - Clock::now()).count()) : -1,
                              seenPresses);
        return;
      }
      if (ready > 0 && watched[1].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(h.wake, &count, sizeof count);
      }
      if (ready > 0 && watched[0].revents != 0 && !reader->ReadNow()) {
        keyboard.RequestStop(StopReason::HangUp);
        h.flowLostTerminal.store(true);
        h.SetTimer(1);
      }
      reader->ExpireIfDue();
      if (timed && Clock::now() >= end) break;
    }
    h.flowPolling.store(false);
    h.FlowBusy();
  }

  void Notify() noexcept override {
    HandOver& h = *owner_.handOver_;
    // Not when the flow itself delivered what it read: it is not in its poll.
    bool polling = false;
    if (h.flowPolling.compare_exchange_strong(polling, false) || h.wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(h.wake, &one, sizeof one);
  }

 private:
  InputThread& owner_;
};

InputThread::InputThread() : handOver_(std::make_unique<HandOver>()), waiter_(std::make_unique<Waiter>(*this)) {}

InputThread::~InputThread() {
  Stop();
  CloseDescriptor(handOver_->timer);
  CloseDescriptor(handOver_->wake);
}

InputWaiter& InputThread::FlowWaiter() { return *waiter_; }

void InputThread::Start(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder decoder,
                        ResizeHandler resized, std::vector<TerminalInput> readAlready) {
  Stop();
  HandOver& h = *handOver_;
  if (h.timer < 0) h.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (h.wake < 0) h.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (h.timer < 0 || h.wake < 0 || !MakeNonBlockingPipe(stopRead_, stopWrite_)) {
    keyboard.RequestStop(StopReason::HangUp);
    return;
  }
  h.threadReads.store(true);
  h.flowLostTerminal.store(false);
  session_ = &session;
  reader_ = std::make_unique<TerminalReader>(session, keyboard, display, std::move(decoder));
  thread_ = std::thread(
      [this, &session, &keyboard, &display, resized = std::move(resized), readAlready = std::move(readAlready)] {
        reader_->DeliverFirst(readAlready);
        Loop(session, keyboard, display, resized);
      });
}

void InputThread::Start(TerminalSession& session, Keyboard& keyboard, TerminalDisplay& display, KeyDecoder decoder,
                        std::vector<TerminalInput> readAlready) {
  Start(
      session, keyboard, display, std::move(decoder), [&display](int rows, int cols) { display.Resize(rows, cols); },
      std::move(readAlready));
}

void InputThread::Stop() {
  if (thread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_, &stop, 1);
    thread_.join();
  }
  CloseDescriptor(stopRead_);
  CloseDescriptor(stopWrite_);
}

void InputThread::Loop(TerminalSession& session, Keyboard& keyboard, Display& display, const ResizeHandler& resized) {
  HandOver& h = *handOver_;
  TerminalReader& reader = *reader_;
  std::array<pollfd, 4> watched = {pollfd{session.fd(), POLLIN, 0}, pollfd{session.signalFd(), POLLIN, 0},
                                   pollfd{stopRead_, POLLIN, 0}, pollfd{h.timer, POLLIN, 0}};
  for (;;) {
    // While the flow waits it reads; the thread looks only at signals, the stop and the timer.
    const bool reading = h.threadReads.load();
    watched[0].fd = reading ? session.fd() : -1;
    const int timeout = reading ? reader.MillisToDeadline(1000) : -1;
    if (::poll(watched.data(), watched.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      keyboard.RequestStop(StopReason::HangUp);
      WatchTheEnd(0);
      return;
    }
    if (watched[2].revents != 0) return;
    if (watched[1].revents != 0) {
      if (const int ending = HandleSignals(session, keyboard, display, resized); ending != 0) {
        WatchTheEnd(ending);
        return;
      }
    }
    if (watched[3].revents != 0) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t drained = ::read(h.timer, &expirations, sizeof expirations);
      if (h.flowLostTerminal.load()) {
        WatchTheEnd(0);
        return;
      }
      h.ThreadDecides();
    }
    if (!reading) continue;
    if (watched[0].revents != 0 && !reader.ReadNow()) {
      keyboard.RequestStop(StopReason::HangUp);
      WatchTheEnd(0);
      return;
    }
    reader.ExpireIfDue();
  }
}

void InputThread::WatchTheEnd(int signo) {
  const std::int64_t deadline = NowMs() + kStopGraceMs;
  for (std::int64_t left = kStopGraceMs; left > 0; left = deadline - NowMs()) {
    pollfd stop{stopRead_, POLLIN, 0};
    const int ready = ::poll(&stop, 1, static_cast<int>(left));
    if (ready > 0) return;  // the program's flow is ending
    if (ready < 0 && errno != EINTR) break;
  }
  // Stuck in a call that does not return (a printer that takes nothing, a
  // terminal that is not read): the terminal back, and the end all the same.
  RestoreWithin();
  if (signo != 0) TerminalSession::EndBySignal(signo);
  ::_exit(kHangUpExit);
}

int InputThread::HandleSignals(TerminalSession& session, Keyboard& keyboard, Display& display,
                               const ResizeHandler& resized) {
  int ending = 0;
  bool resize = false;
  bool resume = false;
  unsigned char numbers[64];
  ssize_t got = 0;
  while ((got = ::read(session.signalFd(), numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      const int signo = numbers[i];
      if (signo == SIGWINCH) {
        resize = true;
      } else if (signo == SIGCONT) {
        resume = true;
      } else {
        keyboard.RequestStop(StopReason::Signal, signo);
        if (ending == 0) ending = signo;
      }
    }
  }
  if (resume) session.EnterRawMode();
  if (resize || resume) {
    // The size may also have changed while the process was stopped.
    if (resized) resized(session.rows(), session.cols());
    display.RequestRedraw();
    keyboard.Wake();
  }
  return ending;
}

}  // namespace merivand
