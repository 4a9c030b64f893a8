// A child process on a pseudo-terminal of its own, for the tests and the
// benchmarks: the parent holds the master side (to type and to read what the
// child writes) and keeps a slave descriptor, so that the terminal and its
// modes outlive the child.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivand::testing {

using SteadyClock = std::chrono::steady_clock;

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  // Changes the terminal's modes before the child starts: the modes a shell
  // leaves behind, so that what the child does to them shows.
  std::function<void(termios&)> modes;
  // false: the child runs in a session of its own without a controlling
  // terminal, on the parent's standard streams.
  bool controlling = true;
};

// A program to run in the child. Everything is prepared in the parent, so the
// child only calls what is safe after a fork.
class Exec {
 public:
  // argv[0] is a path, or a name looked up in PATH; env is the whole
  // environment as NAME=value; an empty directory leaves the current one.
  Exec(std::vector<std::string> argv, std::vector<std::string> env, std::string directory = "");
  Exec(const Exec&) = delete;
  Exec& operator=(const Exec&) = delete;
  // Standard input from this file, standard output to this file (created).
  std::string stdinPath;
  std::string stdoutPath;
  // In the child: returns only when the program cannot be started (126, 127).
  int operator()() const;

 private:
  std::vector<std::string> argvText_;
  std::vector<std::string> envText_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::string directory_;
};

// This process's environment with changes: "NAME=value" sets, "NAME" removes.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);

class PtyChild {
 public:
  // Forks. The child gets a new session with the terminal as its controlling
  // terminal and standard streams, no core files, every signal at its default
  // and none blocked; then `child` runs and its result is the exit code.
  // Throws std::runtime_error when the terminal or the fork cannot be made.
  PtyChild(const PtyOptions& options, const std::function<int()>& child);
  // Kills a child that still runs and closes the terminal.
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t Pid() const { return pid_; }
  // Non-blocking; -1 once closed.
  int Master() const { return master_; }
  SteadyClock::time_point Started() const { return started_; }
  // The modes as the child found them, and as they are now.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;

  // Writes every byte within `bound`; `whileFull` runs while the terminal
  // takes no more (to read what the child writes meanwhile). False at the
  // bound or when the terminal is gone.
  bool Send(std::string_view bytes, SteadyClock::duration bound = std::chrono::seconds(10),
            const std::function<void()>& whileFull = {});
  // Appends what the child wrote, without waiting; false once nothing more
  // can come (the master is closed or the child's side hung up).
  bool Drain(std::string& out);
  // Reads until `done` holds for what was read since the call, or until the
  // deadline; `text` gets what was read. True when `done` held.
  bool ReadUntil(SteadyClock::time_point deadline, const std::function<bool(std::string_view)>& done,
                 std::string& text);
  // Reads and drops output for `d`; how many bytes came.
  std::uint64_t Discard(SteadyClock::duration d);
  // Waits until there is output to read, at most until `deadline`.
  bool WaitReadable(SteadyClock::time_point deadline) const;
  // Sets the terminal's size; the kernel tells the child with SIGWINCH.
  void Resize(int rows, int cols);
  // The terminal goes away: the child's side is hung up.
  void CloseMaster();

  // The child's wait status once it has ended (or, with `orStop`, stopped);
  // nullopt when it has not by `deadline`. A past deadline only looks.
  std::optional<int> Wait(SteadyClock::time_point deadline, bool orStop = false);
  bool Ended() const { return ended_; }
  // Ends the child at once if it still runs.
  void Kill();

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool ended_ = false;
  termios before_{};
  SteadyClock::time_point started_;
};

// Milliseconds from now until `deadline`, rounded up, never below 0: a wait
// never ends just before its deadline and spins.
int MillisUntil(SteadyClock::time_point deadline);

}  // namespace merivand::testing
