#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/descriptors.h"
#include "platform/posix/locale_charset.h"
#include "platform/terminal/terminfo_keys.h"

// Last: it defines a macro for every capability name.
#include <term.h>

namespace merivand {
namespace {

// What the signal handlers reach. Filled in before they are installed; they
// use it only with async-signal-safe calls.
struct HandlerState {
  int fd = -1;
  // The terminal once more, opened non-blocking: writes that must not wait
  // (a beep, the way out) go here, the program's own writes still block.
  int quickFd = -1;
  int signalWrite = -1;
  termios savedModes{};
  termios rawModes{};
  // The restore sequence, swapped whole: the program fills the buffer that
  // is not published, then publishes it. Once a handler or the watchdog has
  // begun to write one (frozen), the program fills neither any more.
  struct Sequence {
    char bytes[TerminalSession::kMaxRestoreBytes] = {};
    std::size_t length = 0;
  };
  std::array<Sequence, 2> restore{};
  std::atomic<int> published{0};
  std::atomic<bool> frozen{false};
  // A session is open (only one may be).
  std::atomic<bool> open{false};
  // The session has not been restored yet: the terminal is ours.
  std::atomic<bool> active{false};
  // The terminal is in raw mode right now (not while stopped from outside).
  std::atomic<bool> inRawMode{false};
  // How many continues came: one during a stop's way out means the stop is over.
  std::atomic<int> continues{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

HandlerState handlerState;

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone: nothing more to do
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// How long a way out may spend writing to a terminal that is not being read.
constexpr int kBoundedWriteMs = 200;

std::int64_t SteadyMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// WriteAll on the non-blocking descriptor that gives up after
// kBoundedWriteMs. Async-signal-safe.
void WriteWithin(int fd, const char* bytes, std::size_t length) {
  const std::int64_t deadline = SteadyMs() + kBoundedWriteMs;
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written >= 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    const std::int64_t left = deadline - SteadyMs();
    if ((errno != EAGAIN && errno != EINTR) || left <= 0) return;
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(left));
  }
}

// The published restore sequence, from now on the only one.
const HandlerState::Sequence& FrozenSequence() {
  handlerState.frozen.store(true);
  return handlerState.restore[static_cast<std::size_t>(handlerState.published.load())];
}

// Async-signal-safe: only write(), poll() and tcsetattr(). A terminal that
// is not being read holds it up for kBoundedWriteMs at most; the modes are
// set at once, without waiting for the output to drain.
void PutTerminalBack() {
  if (!handlerState.inRawMode.exchange(false)) return;
  const HandlerState::Sequence& sequence = FrozenSequence();
  WriteWithin(handlerState.quickFd, sequence.bytes, sequence.length);
  ::tcsetattr(handlerState.fd, TCSANOW, &handlerState.savedModes);
}

// Outside signals, resizes and continues: the keyboard thread acts on them.
void OnForwardedSignal(int signo) {
  const int savedErrno = errno;
  if (signo == SIGCONT) handlerState.continues.fetch_add(1);
  const auto number = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t ignored = ::write(handlerState.signalWrite, &number, 1);
  errno = savedErrno;
}

// Ctrl+Z in raw mode is a key, so this comes from outside: give the terminal
// back while stopped. The continue that follows brings raw mode back.
void OnStopFromOutside(int /*signo*/) {
  const int savedErrno = errno;
  const int continuesBefore = handlerState.continues.load();
  PutTerminalBack();
  // The program goes on after the continue: its screen may change again.
  handlerState.frozen.store(false);
  // A continue that came while the terminal was given back has ended the
  // stop already (and cancelled it): stopping now would wait for another.
  // It counts from the moment it is sent: pending, its handler not run yet.
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  if (handlerState.continues.load() == continuesBefore && sigismember(&pending, SIGCONT) == 0) {
    ::raise(SIGSTOP);
  } else {
    // Its raw mode, set by the keyboard thread meanwhile, came before the
    // modes given back above: once more, now that the way back is done.
    const auto number = static_cast<unsigned char>(SIGCONT);
    [[maybe_unused]] const ssize_t ignored = ::write(handlerState.signalWrite, &number, 1);
  }
  errno = savedErrno;
}

// The disposition is already the default (SA_RESETHAND): the raised signal,
// or the fault itself, ends the process by this signal on return.
void OnCrash(int signo) {
  PutTerminalBack();
  ::raise(signo);
}

struct Disposition {
  int signo;
  void (*handler)(int);
  int flags;
};

// SA_RESETHAND does not fit an int without a cast.
constexpr int kResetHand = static_cast<int>(SA_RESETHAND);

// Every signal whose default ends the process ends the program at its next
// step (the keyboard thread makes sure it does within a second), with the
// terminal given back; a crash gives it back at once.
constexpr std::array kDispositions = {
    Disposition{SIGTERM, OnForwardedSignal, SA_RESTART},
    Disposition{SIGINT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGHUP, OnForwardedSignal, SA_RESTART},
    Disposition{SIGQUIT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGUSR1, OnForwardedSignal, SA_RESTART},
    Disposition{SIGUSR2, OnForwardedSignal, SA_RESTART},
    Disposition{SIGALRM, OnForwardedSignal, SA_RESTART},
    Disposition{SIGVTALRM, OnForwardedSignal, SA_RESTART},
    Disposition{SIGPROF, OnForwardedSignal, SA_RESTART},
    Disposition{SIGXCPU, OnForwardedSignal, SA_RESTART},
    Disposition{SIGPOLL, OnForwardedSignal, SA_RESTART},
    Disposition{SIGPWR, OnForwardedSignal, SA_RESTART},
    Disposition{SIGSTKFLT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGWINCH, OnForwardedSignal, SA_RESTART},
    Disposition{SIGCONT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGTSTP, OnStopFromOutside, SA_RESTART},
    Disposition{SIGSEGV, OnCrash, kResetHand},
    Disposition{SIGABRT, OnCrash, kResetHand},
    Disposition{SIGBUS, OnCrash, kResetHand},
    Disposition{SIGFPE, OnCrash, kResetHand},
    Disposition{SIGILL, OnCrash, kResetHand},
    Disposition{SIGSYS, OnCrash, kResetHand},
    Disposition{SIGTRAP, OnCrash, kResetHand},
    // Writes to a closed pipe or printer command fail with EPIPE instead.
    Disposition{SIGPIPE, nullptr, 0},
    // A write past the file-size limit (ulimit -f) fails with EFBIG instead,
    // as a full disk does: the save and the file printer report it.
    Disposition{SIGXFSZ, nullptr, 0},
};

std::array<struct sigaction, kDispositions.size()> previousActions;
// The real-time signals end the process too; their numbers are known only at run time.
constexpr std::size_t kMaxRealTime = 64;
std::array<struct sigaction, kMaxRealTime> previousRealTime;

void Install(int signo, void (*handler)(int), int flags, struct sigaction& previous) {
  struct sigaction action {};
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  action.sa_handler = handler != nullptr ? handler : SIG_IGN;
  ::sigaction(signo, &action, &previous);
}

void InstallHandlers() {
  for (std::size_t i = 0; i < kDispositions.size(); ++i) {
    Install(kDispositions[i].signo, kDispositions[i].handler, kDispositions[i].flags, previousActions[i]);
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX && signo - SIGRTMIN < static_cast<int>(kMaxRealTime); ++signo) {
    Install(signo, OnForwardedSignal, SA_RESTART, previousRealTime[static_cast<std::size_t>(signo - SIGRTMIN)]);
  }
}

void UninstallHandlers() {
  for (std::size_t i = 0; i < kDispositions.size(); ++i)
    ::sigaction(kDispositions[i].signo, &previousActions[i], nullptr);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX && signo - SIGRTMIN < static_cast<int>(kMaxRealTime); ++signo) {
    ::sigaction(signo, &previousRealTime[static_cast<std::size_t>(signo - SIGRTMIN)], nullptr);
  }
}

termios RawModeOf(const termios& saved) {
  termios raw = saved;
  // No flow control and no translation: Ctrl+S, Ctrl+Q and Enter arrive as typed.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No echo, no line editing, no signals from Ctrl+C, Ctrl+Z, Ctrl+\.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= static_cast<tcflag_t>(CS8);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Reads a number of a cursor position, spaces before it allowed.
bool ReadNumber(std::string_view& text, int want) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  int value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    value = value * 10 + (text[digits] - '0');
  }
  text.remove_prefix(digits);
  return digits > 0 && value == want;
}

// The entry's cursor addressing moves as ECMA-48's CUP (or HVP) does, rows
// and columns counted from 1: the renderer writes that, whatever the entry
// says. Padding ($<5>) is no byte the terminal gets.
bool AddressesTheCursorAsEcma48() {
  const std::string cup = TerminfoString("cup");
  if (cup.empty()) return false;
  constexpr int kRow = 5;
  constexpr int kColumn = 10;
  const char* moved = ::tiparm(cup.c_str(), kRow - 1, kColumn - 1);
  if (moved == nullptr) return false;
  std::string bytes;
  for (std::string_view rest = moved; !rest.empty();) {
    const std::size_t end = rest.find('>');
    if (rest.starts_with("$<") && end != std::string_view::npos) {
      rest.remove_prefix(end + 1);
      continue;
    }
    bytes += rest.front();
    rest.remove_prefix(1);
  }
  std::string_view text = bytes;
  if (text.starts_with("\x1b[")) {
    text.remove_prefix(2);
  } else if (text.starts_with("\x9b")) {
    text.remove_prefix(1);
  } else {
    return false;
  }
  if (!ReadNumber(text, kRow) || !text.starts_with(';')) return false;
  text.remove_prefix(1);
  return ReadNumber(text, kColumn) && (text == "H" || text == "f");
}

// Why the program cannot draw on the terminal TERM names; empty when it can.
// A hard-copy entry (setupterm refuses it), one set up without cursor
// addressing, or with another than ECMA-48's (a VT52's) cannot; a name
// terminfo does not know gets the defaults.
std::string CannotDrawOn(const std::string& term, bool hasTerminfo, bool hardCopy) {
  const std::string cannot = "cannot draw on this terminal: TERM";
  if (term.empty()) return cannot + " is not set";
  if (term == "dumb" || hardCopy || (hasTerminfo && TerminfoString("cup").empty())) {
    return cannot + "=" + term + " has no cursor addressing";
  }
  if (hasTerminfo && !AddressesTheCursorAsEcma48()) return cannot + "=" + term + " has no ANSI cursor addressing";
  return {};
}

int Dimension(int fd, bool hasTerminfo, bool wantRows) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return wantRows ? size.ws_row : size.ws_col;
  }
  if (hasTerminfo) {
    const int fromTerminfo = ::tigetnum(wantRows ? "lines" : "cols");
    if (fromTerminfo > 0) return fromTerminfo;
  }
  return wantRows ? 24 : 80;
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string& error) {
  if (handlerState.open.exchange(true)) {
    error = "the terminal is already in use";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    return nullptr;
  };

  session->fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (session->fd_ < 0) return fail("no terminal to run on (/dev/tty)");
  if (::tcgetattr(session->fd_, &handlerState.savedModes) != 0) return fail("cannot read the terminal's modes");
  if (!MakeNonBlockingPipe(session->signalRead_, session->signalWrite_)) {
    return fail("cannot create a pipe");
  }

  const LocaleCharset charset = AskLocaleCharset();
  session->utf8_ = charset.utf8;
  session->plainLocale_ = charset.plain;
  const char* term = std::getenv("TERM");
  session->term_ = term != nullptr ? term : "";
  // Without a terminfo entry the renderer and the decoder use their defaults.
  int setupResult = 0;
  const bool setUp = !session->term_.empty() && ::setupterm(session->term_.c_str(), session->fd_, &setupResult) == 0;
  session->hasTerminfo_ = setUp && setupResult == 1;
  // Refused before anything is written to it.
  const bool hardCopy = !session->term_.empty() && !setUp && setupResult == 1;
  if (error = CannotDrawOn(session->term_, session->hasTerminfo_, hardCopy); !error.empty()) return nullptr;
  session->quickFd_ = ::open("/dev/tty", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (session->quickFd_ < 0) return fail("no terminal to run on (/dev/tty)");

  handlerState.fd = session->fd_;
  handlerState.quickFd = session->quickFd_;
  handlerState.signalWrite = session->signalWrite_;
  handlerState.rawModes = RawModeOf(handlerState.savedModes);
  handlerState.restore = {};
  handlerState.published.store(0);
  handlerState.frozen.store(false);
  handlerState.active.store(true);
  InstallHandlers();
  session->handlersInstalled_ = true;
  if (::tcsetattr(session->fd_, TCSADRAIN, &handlerState.rawModes) != 0) return fail("cannot set the terminal's modes");
  handlerState.inRawMode.store(true);
  return session;
}

TerminalSession::~TerminalSession() {
  Restore();
  if (handlersInstalled_) UninstallHandlers();
  CloseDescriptor(signalRead_);
  CloseDescriptor(signalWrite_);
  CloseDescriptor(quickFd_);
  CloseDescriptor(fd_);
  handlerState.fd = -1;
  handlerState.quickFd = -1;
  handlerState.signalWrite = -1;
  handlerState.open.store(false);
}

int TerminalSession::rows() const { return Dimension(fd_, hasTerminfo_, true); }
int TerminalSession::cols() const { return Dimension(fd_, hasTerminfo_, false); }

TerminalSession::Size TerminalSession::size() const {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) return {size.ws_row, size.ws_col};
  return {rows(), cols()};
}

bool TerminalSession::Interactive() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

void TerminalSession::Write(std::string_view bytes) { WriteAll(fd_, bytes.data(), bytes.size()); }

bool TerminalSession::WriteIfRoom(std::string_view bytes) {
  const ssize_t written = ::write(quickFd_, bytes.data(), bytes.size());
  return written == static_cast<ssize_t>(bytes.size());
}

void TerminalSession::SetRestoreSequence(std::string_view bytes) {
  if (handlerState.frozen.load()) return;
  const int spare = 1 - handlerState.published.load();
  HandlerState::Sequence& sequence = handlerState.restore[static_cast<std::size_t>(spare)];
  sequence.length = std::min(bytes.size(), kMaxRestoreBytes);
  std::memcpy(sequence.bytes, bytes.data(), sequence.length);
  handlerState.published.store(spare);
}

void TerminalSession::Restore() {
  if (!handlerState.active.exchange(false)) return;
  if (!handlerState.inRawMode.exchange(false)) return;  // stopped from outside: already given back
  const HandlerState::Sequence& sequence = FrozenSequence();
  WriteAll(fd_, sequence.bytes, sequence.length);
  // Ending in the background must not stop the process on the way out.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &previous);
  ::tcsetattr(fd_, TCSADRAIN, &handlerState.savedModes);
  ::sigaction(SIGTTOU, &previous, nullptr);
}

void TerminalSession::RestoreNow() {
  // The calling thread only: SIGTTOU blocked, the modes are set from the background too.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  handlerState.active.store(false);
  PutTerminalBack();
  // A Restore that is stuck in its write has not set the modes yet.
  ::tcsetattr(handlerState.fd, TCSANOW, &handlerState.savedModes);
}

void TerminalSession::EndBySignal(int signo) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
  // Only a signal whose default is to be ignored gets here.
  ::_exit(128 + signo);
}

void TerminalSession::EnterRawMode() {
  // From the background this would stop the process (SIGTTOU); the continue
  // that brings it to the foreground comes back here.
  if (!handlerState.active.load() || ::tcgetpgrp(fd_) != ::getpgrp()) return;
  // At once: waiting for the output to drain would hang behind a write to a
  // terminal that is not being read.
  if (::tcsetattr(fd_, TCSANOW, &handlerState.rawModes) == 0) handlerState.inRawMode.store(true);
}

}  // namespace merivand
