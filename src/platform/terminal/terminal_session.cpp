#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Last: it defines a macro for every capability name.
#include <term.h>

namespace merivand {
namespace {

// What the signal handlers reach. Filled in before they are installed; they
// use it only with async-signal-safe calls.
struct HandlerState {
  int fd = -1;
  int signalWrite = -1;
  termios savedModes{};
  termios rawModes{};
  char restore[TerminalSession::kMaxRestoreBytes] = {};
  std::atomic<std::size_t> restoreLength{0};
  // A session is open (only one may be).
  std::atomic<bool> open{false};
  // The session has not been restored yet: the terminal is ours.
  std::atomic<bool> active{false};
  // The terminal is in raw mode right now (not while stopped from outside).
  std::atomic<bool> inRawMode{false};
};
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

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

// Async-signal-safe: only write() and tcsetattr().
void PutTerminalBack() {
  if (!handlerState.inRawMode.exchange(false)) return;
  WriteAll(handlerState.fd, handlerState.restore, handlerState.restoreLength.load());
  ::tcsetattr(handlerState.fd, TCSANOW, &handlerState.savedModes);
}

// Outside signals, resizes and continues: the keyboard thread acts on them.
void OnForwardedSignal(int signo) {
  const int savedErrno = errno;
  const auto number = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t ignored = ::write(handlerState.signalWrite, &number, 1);
  errno = savedErrno;
}

// Ctrl+Z in raw mode is a key, so this comes from outside: give the terminal
// back while stopped. The continue that follows brings raw mode back.
void OnStopFromOutside(int /*signo*/) {
  const int savedErrno = errno;
  PutTerminalBack();
  ::raise(SIGSTOP);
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

constexpr std::array kDispositions = {
    Disposition{SIGTERM, OnForwardedSignal, SA_RESTART},
    Disposition{SIGINT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGHUP, OnForwardedSignal, SA_RESTART},
    Disposition{SIGQUIT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGWINCH, OnForwardedSignal, SA_RESTART},
    Disposition{SIGCONT, OnForwardedSignal, SA_RESTART},
    Disposition{SIGTSTP, OnStopFromOutside, SA_RESTART},
    Disposition{SIGSEGV, OnCrash, kResetHand},
    Disposition{SIGABRT, OnCrash, kResetHand},
    Disposition{SIGBUS, OnCrash, kResetHand},
    Disposition{SIGFPE, OnCrash, kResetHand},
    Disposition{SIGILL, OnCrash, kResetHand},
    // Writes to a closed pipe or printer command fail with EPIPE instead.
    Disposition{SIGPIPE, nullptr, 0},
};

std::array<struct sigaction, kDispositions.size()> previousActions;

void InstallHandlers() {
  for (std::size_t i = 0; i < kDispositions.size(); ++i) {
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_flags = kDispositions[i].flags;
    if (kDispositions[i].handler != nullptr) {
      action.sa_handler = kDispositions[i].handler;
    } else {
      action.sa_handler = SIG_IGN;
    }
    ::sigaction(kDispositions[i].signo, &action, &previousActions[i]);
  }
}

void UninstallHandlers() {
  for (std::size_t i = 0; i < kDispositions.size(); ++i)
    ::sigaction(kDispositions[i].signo, &previousActions[i], nullptr);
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

bool MakePipe(int& readEnd, int& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readEnd = ends[0];
  writeEnd = ends[1];
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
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
  if (!MakePipe(session->signalRead_, session->signalWrite_)) {
    return fail("cannot create a pipe");
  }

  session->utf8_ = LocaleIsUtf8();
  const char* term = std::getenv("TERM");
  session->term_ = term != nullptr ? term : "";
  // Without a terminfo entry the renderer and the decoder use their defaults.
  int setupResult = 0;
  session->hasTerminfo_ = !session->term_.empty() &&
                          ::setupterm(session->term_.c_str(), session->fd_, &setupResult) == 0 && setupResult == 1;

  handlerState.fd = session->fd_;
  handlerState.signalWrite = session->signalWrite_;
  handlerState.rawModes = RawModeOf(handlerState.savedModes);
  handlerState.restoreLength.store(0);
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
  CloseFd(signalRead_);
  CloseFd(signalWrite_);
  CloseFd(fd_);
  handlerState.fd = -1;
  handlerState.signalWrite = -1;
  handlerState.open.store(false);
}

int TerminalSession::rows() const { return Dimension(fd_, hasTerminfo_, true); }
int TerminalSession::cols() const { return Dimension(fd_, hasTerminfo_, false); }

bool TerminalSession::Interactive() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

void TerminalSession::Write(std::string_view bytes) { WriteAll(fd_, bytes.data(), bytes.size()); }

void TerminalSession::SetRestoreSequence(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), kMaxRestoreBytes);
  // A handler that runs meanwhile writes nothing rather than half a sequence.
  handlerState.restoreLength.store(0);
  std::memcpy(handlerState.restore, bytes.data(), length);
  handlerState.restoreLength.store(length);
}

void TerminalSession::Restore() {
  if (!handlerState.active.exchange(false)) return;
  if (!handlerState.inRawMode.exchange(false)) return;  // stopped from outside: already given back
  WriteAll(fd_, handlerState.restore, handlerState.restoreLength.load());
  // Ending in the background must not stop the process on the way out.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &previous);
  ::tcsetattr(fd_, TCSADRAIN, &handlerState.savedModes);
  ::sigaction(SIGTTOU, &previous, nullptr);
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
  if (::tcsetattr(fd_, TCSADRAIN, &handlerState.rawModes) == 0) handlerState.inRawMode.store(true);
}

}  // namespace merivand
