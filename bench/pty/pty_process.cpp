/*
 * Runs a child on a new pseudo-terminal and talks to it through the non-blocking master side.
 * Spawn forks: the child goes into ExecChild and does not come back, the parent gets the object
 * that owns the pid and the master. Output is read through Drain, and ReadUntil and Discard
 * alternate it with PollUntil. The flag reaped_ records that the child has been waited for, after
 * which its pid must not be used again.
 */
#include "pty/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace merivand::bench {

namespace {

// Leaves by _exit, so the forked copy neither runs the parent's exit handlers nor flushes its
// stdio buffers a second time. Spawn has succeeded by then: the parent learns of a failed chdir
// (126) or exec (127) only from the wait status.
[[noreturn]] void ExecChild(const SpawnOptions& options) {
  for (const std::string& pair : options.env) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      unsetenv(pair.c_str());
    } else {
      // Split at the first '=': "A=b=c" sets A to "b=c".
      setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
    }
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int MillisUntil(Clock::time_point deadline) {
  // With 1200 us left the wait is 2 ms; a deadline already past gives 0, and poll returns at once.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  // Rounded up, so that a wait never ends just before its deadline and spins.
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

}  // namespace

std::unique_ptr<PtyProcess> PtyProcess::Spawn(const SpawnOptions& options, std::string& error) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  // Taken before the fork, so times measured from it include the fork.
  const Clock::time_point started = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) ExecChild(options);
  // Drain relies on this: its read must end with EAGAIN when nothing waits, not block.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Children spawned later would otherwise inherit the master and keep this terminal open.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<PtyProcess>(new PtyProcess(pid, master, started));
}

PtyProcess::~PtyProcess() {
  Kill();
  close(master_);
}

void PtyProcess::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      // A full terminal may take only part of the bytes; the rest goes in the next round.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else if (n < 0 && errno == EAGAIN) {
      PollUntil({}, Clock::now() + std::chrono::milliseconds(1));
    }
  }
}

bool PtyProcess::Drain(std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now; EIO: the child's side is closed.
    return n < 0 && errno == EAGAIN;
  }
}

bool PtyProcess::ReadUntil(Clock::time_point deadline, const std::function<bool(std::string_view)>& done,
                           std::string& text) {
  text.clear();
  for (;;) {
    const bool open = Drain(text);
    // Asked before the end of output or the deadline is considered, so a child's last words still
    // count.
    if (done(text)) return true;
    if (!open || Clock::now() >= deadline) return false;
    PollUntil({master_}, deadline);
  }
}

std::uint64_t PtyProcess::Discard(Clock::duration d) {
  const Clock::time_point deadline = Clock::now() + d;
  std::uint64_t bytes = 0;
  std::string text;
  while (Clock::now() < deadline) {
    text.clear();
    const bool open = Drain(text);
    bytes += text.size();
    if (!open) break;
    PollUntil({master_}, deadline);
  }
  return bytes;
}

int PtyProcess::WaitExit(Clock::time_point deadline) {
  std::string ignored;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      return status;
    }
    if (got < 0 || Clock::now() >= deadline) return -1;
    // Keep the master drained, so the child is never held by a full terminal.
    ignored.clear();
    Drain(ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PtyProcess::Kill() {
  // A reaped pid may already belong to another process. The check also makes the destructor's call
  // harmless after an earlier Kill or a successful WaitExit.
  if (reaped_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void PollUntil(const std::vector<int>& fds, Clock::time_point deadline) {
  std::vector<pollfd> watched;
  for (const int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
  const int r = poll(watched.data(), watched.size(), MillisUntil(deadline));
  (void)r;  // a signal or a timeout: the caller looks again either way
}

}  // namespace merivand::bench
