#include "platform/terminal/input_thread.h"

#include <poll.h>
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

// The keys delivered are zeroed where they were read and decoded, so that a
// password typed stays nowhere in this thread's buffers.
void WipeKeys(std::vector<TerminalInput>& inputs) {
  for (TerminalInput& input : inputs) {
    if (auto* key = std::get_if<KeyPress>(&input)) WipeBytes(key, sizeof *key);
  }
}

// How long the program's flow has to answer a stop request before the
// keyboard thread ends the process itself, and how long giving the terminal
// back may take then: together under the second a signal is given.
constexpr std::int64_t kStopGraceMs = 600;
constexpr std::int64_t kRestoreLimitMs = 250;
// A hang-up ends the program with this code (as the program's flow does).
constexpr int kHangUpExit = 129;

// While the window is too small to show the screen, keys act unseen: F9
// (also with modifiers) ends the program at once, wherever it is; Ctrl+C
// passes, to break off a line input with its report; the rest beep.
bool QuitsInASmallWindow(const KeyPress& key) { return key.IsExtended() && key.scan == FunctionKeyScan(9); }
bool ActsInASmallWindow(const KeyPress& key) { return key == KeyPress::Char(3); }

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

void InputThread::Start(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder decoder,
                        ResizeHandler resized, std::vector<TerminalInput> readAlready) {
  Stop();
  if (!MakeNonBlockingPipe(stopRead_, stopWrite_)) {
    keyboard.RequestStop(StopReason::HangUp);
    return;
  }
  thread_ = std::thread([this, &session, &keyboard, &display, decoder = std::move(decoder),
                         resized = std::move(resized), readAlready = std::move(readAlready)]() mutable {
    Loop(session, keyboard, display, decoder, resized, readAlready);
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

void InputThread::Loop(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder& decoder,
                       const ResizeHandler& resized, const std::vector<TerminalInput>& readAlready) {
  // The window too small to show the screen: nothing acts unseen.
  const auto tooSmall = [&session] { return TerminalDisplay::RowsShown(session.rows(), session.cols()) == 0; };
  auto deliver = [&](const std::vector<TerminalInput>& inputs) {
    for (const TerminalInput& input : inputs) {
      if (const auto* mouse = std::get_if<MouseEvent>(&input)) {
        if (!tooSmall()) keyboard.DeliverMouse(*mouse);
      } else if (const auto* key = std::get_if<KeyPress>(&input); key == nullptr) {
        continue;  // an answer nobody asked for any more
      } else if (tooSmall() && QuitsInASmallWindow(*key)) {
        keyboard.RequestStop(StopReason::Quit);
      } else if (key->refused || (tooSmall() && !ActsInASmallWindow(*key))) {
        display.Beep();
      } else {
        keyboard.Deliver(*key);
      }
    }
  };
  deliver(readAlready);
  std::array<pollfd, 3> watched = {pollfd{session.fd(), POLLIN, 0}, pollfd{session.signalFd(), POLLIN, 0},
                                   pollfd{stopRead_, POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (const std::int64_t deadline = decoder.Deadline(); deadline >= 0) {
      timeout = static_cast<int>(std::clamp<std::int64_t>(deadline - NowMs(), 0, 1000));
    }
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
    if (watched[0].revents != 0) {
      char bytes[256];
      const ssize_t got = ::read(session.fd(), bytes, sizeof bytes);
      if (got > 0) {
        std::vector<TerminalInput> inputs =
            decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), NowMs());
        WipeBytes(bytes, static_cast<std::size_t>(got));
        deliver(inputs);
        WipeKeys(inputs);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input, or EIO/ENXIO: the terminal has gone away.
        keyboard.RequestStop(StopReason::HangUp);
        WatchTheEnd(0);
        return;
      }
    }
    if (const std::int64_t deadline = decoder.Deadline(); deadline >= 0 && NowMs() >= deadline) {
      std::vector<TerminalInput> inputs = decoder.Feed({}, NowMs());
      deliver(inputs);
      WipeKeys(inputs);
    }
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
