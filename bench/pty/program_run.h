// How the benchmarks run the program and its peer: the terminal they get, the
// keys sent, and the marks that tell when a screen is complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty/measures.h"
#include "support/pty_child.h"
#include "support/xterm_keys.h"

namespace merivand::bench {

using Clock = testing::SteadyClock;
using PtyProcess = testing::PtyChild;

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  std::vector<std::string> env;   // NAME=value set, or NAME unset, over this process's environment
  std::string directory;          // the child's working directory; empty: this one
  int rows = 25;
  int cols = 80;
};

// Null, with `error` set, when the pseudo-terminal or the fork failed.
std::unique_ptr<PtyProcess> Spawn(const SpawnOptions& options, std::string& error);
// Waits for the child to end, reading its output meanwhile so that a full
// terminal never holds it; its wait status, or -1 at the deadline.
int WaitExit(PtyProcess& process, Clock::time_point deadline);
// Waits until `fds` has something to read, at most until `deadline`.
void PollUntil(const std::vector<int>& fds, Clock::time_point deadline);

// As an xterm sends them.
inline const std::string_view kF1 = testing::XtermKey("F1");
inline const std::string_view kF3 = testing::XtermKey("F3");
inline const std::string_view kF5 = testing::XtermKey("F5");
inline const std::string_view kF9 = testing::XtermKey("F9");

inline constexpr std::string_view kKeyBar = "F9 > Quit";
inline constexpr std::string_view kLastLabel = "Driver's License #:";
inline constexpr std::string_view kCursorShown = "\x1b[?25h";
// The primary device-attributes question, and a VT220's answer to it.
inline constexpr std::string_view kAskAttributes = "\x1b[c";
inline constexpr std::string_view kAttributes = "\x1b[?62;22c";

// The same terminal for everyone: an xterm of 80x25 in a UTF-8 locale.
SpawnOptions TerminalFor(std::vector<std::string> argv, const std::string& directory);
std::unique_ptr<PtyProcess> SpawnProgram(const Setup& setup, std::string& error);

// The key bar and the clock's digits (hh:mm:ss) have come.
bool MainScreenShown(std::string_view output);
// Reads the program's output until its main screen is complete, at most until
// `deadline`; answers its device-attributes question at start as a terminal
// does, so that it need not wait for the answer to time out.
bool ReadMainScreen(PtyProcess& program, Clock::time_point deadline, std::string& text);
// The key bar has come (the clock stays from before a restart only as far as it did not change).
bool KeyBarShown(std::string_view output);
// The last label of the entry screen and the cursor for the first value.
bool EntryScreenShown(std::string_view output);

// A raw `cat` that echoes every byte at once: the pty's own round trip.
// Null, with `error` set, when it did not start.
std::unique_ptr<PtyProcess> SpawnRawCat(std::string& error);

// F9, then the end; the program's wait status, or -1 when it did not end.
int QuitProgram(PtyProcess& process);
// The same, as a measurement's error: empty when F9 ended it with exit code 0.
std::string QuitError(PtyProcess& process);
// Spawns the program and reads its main screen, at most 5 s; null, with
// `error` set, when it did not come.
std::unique_ptr<PtyProcess> SpawnToMainScreen(const SpawnOptions& options, std::string& error);

}  // namespace merivand::bench
