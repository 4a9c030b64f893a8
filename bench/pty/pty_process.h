// A program run in a pseudo-terminal of its own, read and written through the
// master side, with a monotonic clock for timing what comes back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace merivand::bench {

using Clock = std::chrono::steady_clock;

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  std::vector<std::string> env;   // NAME=value set, or NAME unset, over this process's environment
  std::string directory;          // the child's working directory; empty: this one
  int rows = 25;
  int cols = 80;
};

class PtyProcess {
 public:
  // Null, with `error` set, when the pseudo-terminal or the fork failed.
  static std::unique_ptr<PtyProcess> Spawn(const SpawnOptions& options, std::string& error);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  Clock::time_point Started() const { return started_; }

  void Send(std::string_view bytes);
  // Appends whatever is waiting, without blocking; false once the child's side is closed.
  bool Drain(std::string& out);
  // Reads until `done` holds for what was read since the call, or the deadline.
  // `text` gets what was read; true when `done` held.
  bool ReadUntil(Clock::time_point deadline, const std::function<bool(std::string_view)>& done, std::string& text);
  // Reads and drops output for `d`; how many bytes came.
  std::uint64_t Discard(Clock::duration d);
  // Waits for the child to end; its wait status, or -1 at the deadline.
  int WaitExit(Clock::time_point deadline);
  // Ends the child at once if it still runs.
  void Kill();

 private:
  PtyProcess(pid_t pid, int master, Clock::time_point started) : pid_(pid), master_(master), started_(started) {}
  pid_t pid_;
  int master_;
  Clock::time_point started_;
  bool reaped_ = false;
};

// Waits until `fds` has something to read, at most until `deadline`.
void PollUntil(const std::vector<int>& fds, Clock::time_point deadline);

}  // namespace merivand::bench
