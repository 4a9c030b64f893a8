// One run of a spooler command ("|command") for one page: /bin/sh -c command
// in a process group of its own, the page's bytes on its standard input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/print_job.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

// The job keeps the pipe's read end too: it tells how much of the page the
// command has not read yet, and lets a job that is given up be emptied, so
// that no byte reaches a command that reads late.
class CommandJob final : public PrintJob {
 public:
  // Starts the command; nullptr and the error number when it cannot.
  static std::unique_ptr<CommandJob> Start(const std::string& command, std::chrono::milliseconds timeout,
                                           StopCheck stop, int& failure, std::string& cause);
  ~CommandJob() override;
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  int Write(std::string_view bytes) override;
  bool Ended(int& result) override;
  int Settle() override;
  void Abandon() override;
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  CommandJob(std::string command, pid_t pid, int input, int output, std::chrono::milliseconds timeout, StopCheck stop);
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

}  // namespace merivand
