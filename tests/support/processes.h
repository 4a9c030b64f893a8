// Other processes, for the tests that start real parts: a command run to its
// end with its output, and what /proc says about the processes there are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace merivand::testing {

struct CommandResult {
  // The exit code; -1 when the command was ended by a signal or not started.
  int code = -1;
  // Standard output and standard error, interleaved as written.
  std::string output;
  bool Succeeded() const { return code == 0; }
};

// Runs argv (argv[0] looked up in PATH, with /usr/sbin and /sbin added) with
// this process's environment, LC_ALL=C and the changes ("NAME=value" sets,
// "NAME" removes), standard input from /dev/null, and waits for its end. A
// command still running at `bound` is killed, and its result says so.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         std::chrono::milliseconds bound = std::chrono::seconds(30));

// The processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The processes whose command line is exactly argv.
std::vector<pid_t> ProcessesWithCommand(const std::vector<std::string>& argv);

// The state letter of /proc/PID/stat ('T' while stopped, 'Z' once ended and
// not yet reaped); '?' when there is no such process.
char ProcessState(pid_t pid);

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeTcpPort();

}  // namespace merivand::testing
