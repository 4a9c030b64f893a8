#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/posix/printer_ports.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

// How long an ended command's group has after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTermGrace{200};
constexpr int kSliceMilliseconds = 20;

// The job's standard input is `input`; its output goes nowhere, so that it
// cannot write over the screen. It runs in a process group of its own, which
// is ended as a whole when the job is given up.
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
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string shell = "sh";
  std::string option = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
  const int result = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

void Sleep(int milliseconds) { poll(nullptr, 0, milliseconds); }

// One run of the command. The port keeps the pipe's read end too: it tells
// how much of the page the command has not read yet, and lets a job that is
// given up be emptied, so that no byte reaches a command that reads late.
class CommandJob final : public PrintJob {
 public:
  CommandJob(pid_t pid, int input, int output, std::chrono::milliseconds timeout, StopCheck stop)
      : pid_(pid), input_(input), output_(output), timeout_(timeout), stop_(std::move(stop)) {}
  ~CommandJob() override {
    if (!ended_) Abandon();
    CloseInput();
    CloseFd(output_);
  }
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  int Write(std::string_view bytes) override {
    PrinterDeadline deadline(timeout_, &stop_);
    return WriteBefore(input_, bytes, deadline, [this] {
      int result = 0;
      return Ended(result) ? (result != 0 ? result : err::DeviceIoError) : 0;
    });
  }

  bool Ended(int& result) override {
    if (!ended_) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == 0) return false;
      ended_ = true;
      // Without a status (someone else reaped it) the job is taken as done.
      status_ = done < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : err::DeviceIoError;
    }
    result = status_;
    return true;
  }

  int Settle() override {
    PrinterDeadline deadline(timeout_, &stop_);
    for (;;) {
      if (int result = 0; Ended(result)) return 0;  // the port reads the result
      if (Unread() == 0) return 0;
      if (deadline.Passed()) return err::DeviceTimeout;
      Sleep(deadline.SliceMilliseconds(kSliceMilliseconds));
    }
  }

  void Abandon() override {
    if (!ended_) {
      kill(-pid_, SIGTERM);
      if (!AwaitEnd(kTermGrace)) kill(-pid_, SIGKILL);
      AwaitEnd(kTermGrace);
    }
    // The rest of the group too, when the shell has gone before it.
    kill(-pid_, SIGKILL);
    // What the command has not read goes nowhere now; the group may have
    // children that still hold the pipe.
    Drain();
    CloseInput();
  }

  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override {
    // End of input is the end of the job; the spooler takes it when it exits.
    CloseInput();
    for (;;) {
      if (int result = 0; Ended(result)) return result;
      if (deadline.Passed()) break;
      Sleep(deadline.SliceMilliseconds(kSliceMilliseconds));
    }
    // A command that has read the whole page may still be sending it: when the
    // program ends it is left to finish on its own.
    if (programEnding && Unread() == 0) {
      ended_ = true;
      return 0;
    }
    Abandon();
    return err::DeviceTimeout;
  }

 private:
  static void CloseFd(int& fd) {
    if (fd < 0) return;
    close(fd);
    fd = -1;
  }
  void CloseInput() { CloseFd(input_); }

  int Unread() const {
    int count = 0;
    return ioctl(output_, FIONREAD, &count) == 0 ? count : 0;
  }

  // Reads no more than is there: the read end blocks, as the command needs it.
  void Drain() {
    char sink[4096];
    for (int count = Unread(); count > 0; count = Unread()) {
      if (read(output_, sink, std::min(sizeof sink, static_cast<std::size_t>(count))) <= 0) return;
    }
  }

  bool AwaitEnd(std::chrono::milliseconds most) {
    const auto due = PrinterClock::now() + most;
    int result = 0;
    while (!Ended(result)) {
      if (PrinterClock::now() >= due) return false;
      Sleep(kSliceMilliseconds / 4);
    }
    return true;
  }

  pid_t pid_;
  int input_;
  int output_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;  // a copy: the job may outlive its port while it ends
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace

SpoolerPort::SpoolerPort(std::string command, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
                         StopCheck stop)
    : PagedPort(idle, timeout), command_(std::move(command)), stop_(std::move(stop)) {}

SpoolerPort::~SpoolerPort() = default;

std::unique_ptr<PrintJob> SpoolerPort::StartJob(int& failure) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    failure = err::DeviceIoError;
    return nullptr;
  }
  // The read end is shared with the command, which reads it blocking; only
  // the program's write end does not block.
  fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) & ~O_NONBLOCK);
  pid_t pid = -1;
  if (Spawn(command_, pipeEnds[0], pid) != 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    failure = err::DeviceIoError;
    return nullptr;
  }
  return std::make_unique<CommandJob>(pid, pipeEnds[1], pipeEnds[0], timeout(), stop_);
}

}  // namespace merivand
