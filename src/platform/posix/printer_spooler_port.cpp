#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/printer_ports.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr char kFormFeed = 12;

// The job's standard input is `input`; its output goes nowhere, so that it
// cannot write over the screen.
int Spawn(const std::string& command, int input, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  // The job starts with no blocked signals and SIGPIPE at its default, whatever
  // the program did with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string shell = "sh";
  std::string option = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
  const int result = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// The job's input does not block: a job that stops reading is waited for
// `timeout` at most, as a printer is.
int WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  while (!bytes.empty()) {
    const ssize_t n = WriteWithoutSigpipe(fd, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      int polled = 0;
      do {
        polled = poll(&ready, 1, static_cast<int>(timeout.count()));
      } while (polled < 0 && errno == EINTR);
      if (polled == 0) return err::DeviceTimeout;
    } else {
      return err::DeviceIoError;
    }
  }
  return 0;
}

}  // namespace

SpoolerPort::SpoolerPort(std::string command, std::chrono::milliseconds idle, std::chrono::milliseconds timeout)
    : command_(std::move(command)), idle_(idle), timeout_(timeout) {}

SpoolerPort::~SpoolerPort() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  const std::lock_guard lock(mutex_);
  EndJob();
}

int SpoolerPort::Open() {
  const std::lock_guard lock(mutex_);
  return TakeFailure();
}

int SpoolerPort::Write(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (const int failure = TakeFailure(); failure != 0) return failure;
  while (!bytes.empty()) {
    if (input_ < 0) {
      if (const int failure = StartJob(); failure != 0) return failure;
    }
    // Up to and including a form feed: the rest belongs to the next page.
    const auto feed = bytes.find(kFormFeed);
    const std::size_t length = feed == std::string_view::npos ? bytes.size() : feed + 1;
    if (const int failure = WriteAll(input_, bytes.substr(0, length), timeout_); failure != 0) {
      if (failure == err::DeviceTimeout) {
        AbandonJob();
      } else {
        EndJob();
      }
      return failure;
    }
    lastWrite_ = std::chrono::steady_clock::now();
    bytes.remove_prefix(length);
    if (feed != std::string_view::npos) {
      if (const int failure = EndJob(); failure != 0) return failure;
    }
  }
  return 0;
}

void SpoolerPort::Finish() {
  const std::lock_guard lock(mutex_);
  if (const int failure = EndJob(); failure != 0) failure_ = failure;
}

int SpoolerPort::TakeFailure() {
  const int failure = failure_;
  failure_ = 0;
  return failure;
}

int SpoolerPort::StartJob() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return err::DeviceIoError;
  pid_t pid = -1;
  const int result = Spawn(command_, pipeEnds[0], pid);
  close(pipeEnds[0]);
  if (result != 0) {
    close(pipeEnds[1]);
    return err::DeviceIoError;
  }
  pid_ = pid;
  input_ = pipeEnds[1];
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  lastWrite_ = std::chrono::steady_clock::now();
  if (!watcher_.joinable()) watcher_ = std::thread([this] { WatchIdle(); });
  wake_.notify_all();
  return 0;
}

int SpoolerPort::EndJob() {
  if (input_ < 0) return 0;
  // End of input is the end of the job; the spooler takes it when it exits.
  close(input_);
  input_ = -1;
  int status = 0;
  pid_t done = -1;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  // Without a status (someone else reaped it) the job is taken as done.
  if (done < 0) return 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : err::DeviceIoError;
}

void SpoolerPort::AbandonJob() {
  if (input_ < 0) return;
  kill(pid_, SIGTERM);
  EndJob();
}

void SpoolerPort::WatchIdle() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (input_ < 0) {
      wake_.wait(lock);
      continue;
    }
    const auto due = lastWrite_ + idle_;
    if (std::chrono::steady_clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    if (const int failure = EndJob(); failure != 0) failure_ = failure;
  }
}

}  // namespace merivand
