#include "platform/printer/command_port.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "contracts/run_time_error.h"
#include "platform/posix/descriptors.h"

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

  // The job starts with no blocked signals and SIGPIPE and SIGXFSZ at their
  // defaults, whatever the program did with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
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

std::string CommandCause(const std::string& command, std::string_view what) {
  std::string cause = "printer: command '|" + command + "' ";
  cause += what;
  return cause;
}

// One run of the command for one page. The job keeps the pipe's read end too: it tells how much of the page the
// command has not read yet, and lets a job that is given up be emptied, so
// that no byte reaches a command that reads late.
class CommandJob final : public PrintJob {
 public:
  CommandJob(std::string command, pid_t pid, int input, int output, std::chrono::milliseconds timeout, StopCheck stop);
  ~CommandJob() override;
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  int Write(std::string_view bytes) override;
  bool Ended(int& result) override;
  int Settle() override;
  void Abandon() override;
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  // "printer: command '|COMMAND' WHAT".
  int FailWith(int number, std::string_view what);
  void CloseInput();
  int Unread() const;
  // Reads no more than is there: the read end blocks, as the command needs it.
  void Drain();
  bool AwaitEnd(std::chrono::milliseconds most);

  std::string command_;
  pid_t pid_;
  int input_;
  int output_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;  // a copy: the job may outlive its port while it ends
  bool ended_ = false;
  int status_ = 0;
};

CommandJob::CommandJob(std::string command, pid_t pid, int input, int output, std::chrono::milliseconds timeout,
                       StopCheck stop)
    : command_(std::move(command)),
      pid_(pid),
      input_(input),
      output_(output),
      timeout_(timeout),
      stop_(std::move(stop)) {}

int CommandJob::FailWith(int number, std::string_view what) { return Fail(number, CommandCause(command_, what)); }

CommandJob::~CommandJob() {
  if (!ended_) Abandon();
  CloseInput();
  CloseDescriptor(output_);
}

int CommandJob::Write(std::string_view bytes) {
  PrinterDeadline deadline(timeout_, stop_);
  bool ended = false;
  const int failure = WriteBefore(input_, bytes, deadline, [this, &ended] {
    int result = 0;
    ended = Ended(result);
    return ended ? (result != 0 ? result : err::DeviceIoError) : 0;
  });
  if (failure == 0 || (ended && status_ != 0)) return failure;  // Ended gave the cause
  if (ended) return FailWith(failure, "ended before it read the page");
  if (failure == err::DeviceTimeout) return FailWith(failure, "read nothing for " + DurationText(timeout_));
  return FailWith(failure, "stopped reading: " + ErrnoText(errno));
}

bool CommandJob::Ended(int& result) {
  if (!ended_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return false;
    ended_ = true;
    // Without a status (someone else reaped it) the job is taken as done.
    status_ = done < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : err::DeviceIoError;
    if (status_ != 0 && WIFEXITED(status)) {
      FailWith(status_, "ended with status " + std::to_string(WEXITSTATUS(status)));
    } else if (status_ != 0 && WIFSIGNALED(status)) {
      FailWith(status_, "ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }
  result = status_;
  return true;
}

int CommandJob::Settle() {
  const PrinterDeadline deadline(timeout_, stop_);
  for (;;) {
    if (int result = 0; Ended(result)) return 0;  // the port reads the result
    if (Unread() == 0) return 0;
    if (!deadline.Sleep(kSliceMilliseconds)) {
      return FailWith(err::DeviceTimeout, "read nothing for " + DurationText(timeout_));
    }
  }
}

void CommandJob::Abandon() {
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

int CommandJob::End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) {
  // End of input is the end of the job; the spooler takes it when it exits.
  CloseInput();
  for (;;) {
    if (int result = 0; Ended(result)) return result;
    if (!deadline.Sleep(kSliceMilliseconds)) break;
  }
  // A command that has read the whole page may still be sending it: when the
  // program ends it is left to finish on its own.
  if (programEnding && Unread() == 0) {
    ended_ = true;
    return 0;
  }
  Abandon();
  return FailWith(err::DeviceTimeout, "did not end within " + DurationText(timeout_));
}

void CommandJob::CloseInput() { CloseDescriptor(input_); }

int CommandJob::Unread() const {
  int count = 0;
  return ioctl(output_, FIONREAD, &count) == 0 ? count : 0;
}

void CommandJob::Drain() {
  char sink[4096];
  for (int count = Unread(); count > 0; count = Unread()) {
    if (read(output_, sink, std::min(sizeof sink, static_cast<std::size_t>(count))) <= 0) return;
  }
}

bool CommandJob::AwaitEnd(std::chrono::milliseconds most) {
  // No stop check: ending the group must not be cut short by the stop itself.
  const PrinterDeadline deadline(most);
  int result = 0;
  while (!Ended(result)) {
    if (!deadline.Sleep(kSliceMilliseconds / 4)) return false;
  }
  return true;
}

}  // namespace

CommandPort::CommandPort(std::string command, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
                         StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), command_(std::move(command)) {}

CommandPort::~CommandPort() = default;

std::unique_ptr<PrintJob> CommandPort::StartJob(int& failure, std::string& cause) {
  const std::string& command = command_;
  int readEnd = -1;
  int writeEnd = -1;
  if (!MakeNonBlockingPipe(readEnd, writeEnd)) {
    failure = err::DeviceIoError;
    cause = CommandCause(command, "cannot start: " + ErrnoText(errno));
    return nullptr;
  }
  // The read end is shared with the command, which reads it blocking; only
  // the program's write end does not block.
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
  pid_t pid = -1;
  if (const int error = Spawn(command, readEnd, pid); error != 0) {
    CloseDescriptor(readEnd);
    CloseDescriptor(writeEnd);
    failure = err::DeviceIoError;
    cause = CommandCause(command, "cannot start: " + ErrnoText(error));
    return nullptr;
  }
  return std::make_unique<CommandJob>(command, pid, writeEnd, readEnd, timeout(), stop());
}

}  // namespace merivand
