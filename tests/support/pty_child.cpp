/*
 * Runs a child on a pseudo-terminal while the test acts as the terminal at the master end. The
 * constructor opens the pair, sets the modes and forks; the child calls the given function, for
 * which an Exec can serve to start a program. Drain takes what is there without blocking, and
 * ReadUntil and Discard alternate it with WaitReadable up to a deadline. Wait and Kill share
 * ended_, which says that the pid has been reaped and must not be signalled again.
 */
#include "support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace merivand::testing {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

bool Redirect(const std::string& path, int fd, int flags) {
  // An empty path leaves the descriptor as it was inherited.
  if (path.empty()) return true;
  const int opened = ::open(path.c_str(), flags, 0644);
  if (opened < 0) return false;
  ::dup2(opened, fd);
  ::close(opened);
  return true;
}

}  // namespace

Exec::Exec(std::vector<std::string> argv, std::vector<std::string> env, std::string directory)
    : argvText_(std::move(argv)), envText_(std::move(env)), directory_(std::move(directory)) {
  // argv_ and envp_ point into the strings held by argvText_ and envText_, which must therefore
  // stay unchanged from here on.
  for (std::string& a : argvText_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (std::string& e : envText_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

int Exec::operator()() const {
  if (!Redirect(stdinPath, 0, O_RDONLY) || !Redirect(stdoutPath, 1, O_WRONLY | O_CREAT | O_TRUNC)) return 126;
  // The redirections are opened before this, so their relative paths start from the old directory,
  // while a relative program path starts from the new one.
  if (!directory_.empty() && ::chdir(directory_.c_str()) != 0) return 126;
  ::execvpe(argv_[0], argv_.data(), envp_.data());
  // Reached only when execvpe fails, since it does not return otherwise.
  constexpr char kMessage[] = "cannot run the program\r\n";
  [[maybe_unused]] const auto n = ::write(2, kMessage, sizeof kMessage - 1);
  return 127;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    // Without '=' the find gives npos and the whole change is the name; such a change only
    // removes.
    const std::string name = change.substr(0, change.find('='));
    // The '=' is part of the comparison, so a change to "PATH" leaves "PATHEXT=x" alone.
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

PtyChild::PtyChild(const PtyOptions& options, const std::function<int()>& child) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  termios modes{};
  if (::tcgetattr(slave_, &modes) != 0) Fail("tcgetattr");
  if (options.modes) {
    options.modes(modes);
    if (::tcsetattr(slave_, TCSANOW, &modes) != 0) Fail("tcsetattr");
  }
  // Read after options.modes has been applied, so before_ holds the modes the child starts with.
  if (::tcgetattr(slave_, &before_) != 0) Fail("tcgetattr");

  const bool controlling = options.controlling;
  const int master = master_;
  const int slave = slave_;
  started_ = SteadyClock::now();
  pid_ = ::fork();
  if (pid_ < 0) Fail("fork");
  // Everything below runs in the child alone and ends in _exit, so it never returns into the
  // test's code or runs the parent's exit handlers.
  if (pid_ > 0) return;

  ::setsid();
  // Taking the terminal needs a session leader without one, which setsid has just made. The copies
  // at 0 to 2 lack close-on-exec and so outlive an exec; when not controlling, the child keeps the
  // inherited descriptors.
  if (controlling) {
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
  }
  ::close(master);
  ::close(slave);
  // Crash signals sent by the tests must not leave core files behind.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // Ignored signals and the blocked mask pass through exec, so both are reset here. The calls for
  // SIGKILL and SIGSTOP fail, which does no harm.
  for (int signo = 1; signo < NSIG; ++signo) ::sigaction(signo, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::_exit(child());
}

PtyChild::~PtyChild() {
  Kill();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

termios PtyChild::ModesNow() const {
  termios modes{};
  if (::tcgetattr(slave_, &modes) != 0) Fail("tcgetattr");
  return modes;
}

bool PtyChild::Send(std::string_view bytes, SteadyClock::duration bound, const std::function<void()>& whileFull) {
  const auto deadline = SteadyClock::now() + bound;
  while (!bytes.empty()) {
    if (master_ < 0) return false;
    // The master is non-blocking, so a write may take only part of the bytes, or none with EAGAIN
    // when the terminal's input is full. The bound is checked only when a write makes no progress.
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (SteadyClock::now() >= deadline) return false;
    // The child may be blocked writing to us.
    if (whileFull) whileFull();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True means that the terminal is still open, not that bytes came; those read before a hang-up are
// in `out` either way.
bool PtyChild::Drain(std::string& out) {
  if (master_ < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now; EIO: the child's side is hung up.
    return n < 0 && errno == EAGAIN;
  }
}

bool PtyChild::ReadUntil(SteadyClock::time_point deadline, const std::function<bool(std::string_view)>& done,
                         std::string& text) {
  text.clear();
  for (;;) {
    const bool open = Drain(text);
    // Asked before the hang-up and the deadline are looked at, so the last bytes still count. It
    // sees all the text since the call, not just the newest part.
    if (done(text)) return true;
    if (!open || SteadyClock::now() >= deadline) return false;
    WaitReadable(deadline);
  }
}

std::uint64_t PtyChild::Discard(SteadyClock::duration d) {
  const auto deadline = SteadyClock::now() + d;
  std::uint64_t bytes = 0;
  std::string text;
  while (SteadyClock::now() < deadline) {
    text.clear();
    const bool open = Drain(text);
    bytes += text.size();
    if (!open) break;
    WaitReadable(deadline);
  }
  return bytes;
}

bool PtyChild::WaitReadable(SteadyClock::time_point deadline) const {
  // Sleeping out the time keeps a caller's loop from spinning on a closed master.
  if (master_ < 0) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  return ::poll(&ready, 1, MillisUntil(deadline)) > 0 && (ready.revents & POLLIN) != 0;
}

void PtyChild::Resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // The kernel sends SIGWINCH to the terminal's foreground process group when the size changes.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtyChild::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // Send, Drain and WaitReadable take -1 as closed.
  master_ = -1;
}

std::optional<int> PtyChild::Wait(SteadyClock::time_point deadline, bool orStop) {
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG | (orStop ? WUNTRACED : 0));
    if (got == pid_) {
      // A stopped child still exists, so ended_ stays false and Kill can still end and reap it.
      ended_ = !WIFSTOPPED(status);
      return status;
    }
    if ((got < 0 && errno != EINTR) || SteadyClock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PtyChild::Kill() {
  // kill with 0 or -1 would reach a whole group or every process it may signal, and a reaped pid
  // may already belong to another process.
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}

int MillisUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now()).count();
  // Rounded up, so 200 microseconds become 1 ms and 1001 become 2; rounded down, the last fraction
  // would be a poll of 0 and the callers would spin.
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

}  // namespace merivand::testing
