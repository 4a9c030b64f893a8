#include "platform/terminal/terminal_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "contracts/wipe_secret.h"
#include "platform/terminal/terminal_display.h"

namespace merivand {
namespace {

std::int64_t NowMs() { return KeyDecoder::MonotonicMs(); }

// The keys delivered are zeroed where they were read and decoded, so that a
// password typed stays nowhere in the readers' buffers.
void WipeKeys(std::vector<TerminalInput>& inputs) {
  for (TerminalInput& input : inputs) {
    if (auto* key = std::get_if<KeyPress>(&input)) WipeBytes(key, sizeof *key);
  }
}

// While the window is too small to show the screen, keys act unseen: F9
// (also with modifiers) ends the program at once, wherever it is; Ctrl+C
// passes, to break off a line input with its report; the rest beep.
bool QuitsInASmallWindow(const KeyPress& key) { return key.IsExtended() && key.scan == FunctionKeyScan(9); }
bool ActsInASmallWindow(const KeyPress& key) { return key == KeyPress::Char(3); }

}  // namespace

void TerminalReader::DeliverFirst(const std::vector<TerminalInput>& inputs) {
  std::lock_guard lock(mutex_);
  std::vector<TerminalInput> copy = inputs;
  Deliver(copy);
}

bool TerminalReader::ReadNow() {
  std::lock_guard lock(mutex_);
  // The descriptor blocks (the screen's writes wait on it): read only what is there.
  pollfd ready{session_.fd(), POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) return true;
  char bytes[256];
  const ssize_t got = ::read(session_.fd(), bytes, sizeof bytes);
  if (got > 0) {
    std::vector<TerminalInput> inputs =
        decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), NowMs());
    WipeBytes(bytes, static_cast<std::size_t>(got));
    Deliver(inputs);
    return true;
  }
  // End of input, or EIO/ENXIO: the terminal has gone away.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

void TerminalReader::ExpireIfDue() {
  std::lock_guard lock(mutex_);
  if (const std::int64_t deadline = decoder_.Deadline(); deadline >= 0 && NowMs() >= deadline) {
    std::vector<TerminalInput> inputs = decoder_.Feed({}, NowMs());
    Deliver(inputs);
  }
}

int TerminalReader::MillisToDeadline(int longest) {
  std::lock_guard lock(mutex_);
  const std::int64_t deadline = decoder_.Deadline();
  if (deadline < 0) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(deadline - NowMs(), 0, longest));
}

void TerminalReader::Deliver(std::vector<TerminalInput>& inputs) {
  // The window too small to show the screen: nothing acts unseen. Asked
  // once a read, when a key needs it.
  int tooSmall = -1;
  const auto small = [&] {
    if (tooSmall < 0) {
      const TerminalSession::Size size = session_.size();
      tooSmall = TerminalDisplay::RowsShown(size.rows, size.cols) == 0 ? 1 : 0;
    }
    return tooSmall == 1;
  };
  for (const TerminalInput& input : inputs) {
    if (const auto* mouse = std::get_if<MouseEvent>(&input)) {
      if (!small()) keyboard_.DeliverMouse(*mouse);
    } else if (const auto* key = std::get_if<KeyPress>(&input); key == nullptr) {
      continue;  // an answer nobody asked for any more
    } else if (small() && QuitsInASmallWindow(*key)) {
      keyboard_.RequestStop(StopReason::Quit);
    } else if (key->refused || (small() && !ActsInASmallWindow(*key))) {
      display_.Beep();
    } else {
      keyboard_.Deliver(*key);
    }
  }
  WipeKeys(inputs);
}

}  // namespace merivand
