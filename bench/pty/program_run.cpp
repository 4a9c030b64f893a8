/*
 * Starts a program on a pseudo-terminal of fixed size, recognises its screens by marks in the
 * output and ends it with F9. TerminalFor prepares the options, Spawn makes the child from them
 * and ReadMainScreen waits for the first screen; SpawnToMainScreen joins the last two. QuitError
 * closes such a session and turns the wait status into an error text, empty on success.
 */
#include "pty/program_run.h"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>

#include "pty/proc_stats.h"

namespace merivand::bench {

namespace {

// Eight characters are needed, so a shorter text never enters the loop; "at 12:34:56" matches at i
// = 3. Only the shape counts: 99:99:99 passes too.
bool HasClockDigits(std::string_view text) {
  // The cast matters for UTF-8 output: isdigit is undefined for negative values, and bytes above
  // 0x7f can be negative as char.
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
  for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
    if (digit(i) && digit(i + 1) && text[i + 2] == ':' && digit(i + 3) && digit(i + 4) && text[i + 5] == ':' &&
        digit(i + 6) && digit(i + 7)) {
      return true;
    }
  }
  return false;
}

}  // namespace

SpawnOptions TerminalFor(std::vector<std::string> argv, const std::string& directory) {
  SpawnOptions options;
  options.argv = std::move(argv);
  // LINES and COLUMNS stand without '=', which unsets them, so an inherited size cannot contradict
  // the 25 x 80 given below.
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "LINES", "COLUMNS"};
  options.directory = directory;
  options.rows = 25;
  options.cols = 80;
  return options;
}

std::unique_ptr<PtyProcess> SpawnProgram(const Setup& setup, std::string& error) {
  SpawnOptions options = TerminalFor({setup.program}, setup.directory);
  options.env.push_back("MERIVAND_LPT1=" + setup.printerFile());
  return Spawn(options, error);
}

std::unique_ptr<PtyProcess> Spawn(const SpawnOptions& options, std::string& error) {
  const testing::Exec program(options.argv, testing::EnvironmentWith(options.env), options.directory);
  testing::PtyOptions pty;
  pty.rows = options.rows;
  pty.cols = options.cols;
  try {
    return std::make_unique<PtyProcess>(pty, [&program] { return program(); });
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

int WaitExit(PtyProcess& process, Clock::time_point deadline) {
  std::string ignored;
  for (;;) {
    // The status is asked for before the deadline is looked at, so a child that ended just in time
    // is still reported.
    if (const std::optional<int> status = process.Wait(Clock::now())) return *status;
    if (Clock::now() >= deadline) return -1;
    ignored.clear();
    process.Drain(ignored);
    PollUntil({}, Clock::now() + std::chrono::milliseconds(1));
  }
}

void PollUntil(const std::vector<int>& fds, Clock::time_point deadline) {
  std::vector<pollfd> watched;
  // With no descriptors, poll is a plain sleep until the deadline; the waiting loops here use it
  // so.
  for (const int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
  // A signal or a timeout: the caller looks again either way.
  [[maybe_unused]] const int ready = poll(watched.data(), watched.size(), testing::MillisUntil(deadline));
}

bool MainScreenShown(std::string_view output) { return KeyBarShown(output) && HasClockDigits(output); }

bool ReadMainScreen(PtyProcess& program, Clock::time_point deadline, std::string& text) {
  bool answered = false;
  return program.ReadUntil(
      deadline,
      [&](std::string_view output) {
        // The question may still be in the text at the next call; the flag keeps the answer to
        // one.
        if (!answered && output.find(kAskAttributes) != std::string_view::npos) {
          program.Send(kAttributes);
          answered = true;
        }
        return MainScreenShown(output);
      },
      text);
}

bool KeyBarShown(std::string_view output) { return output.find(kKeyBar) != std::string_view::npos; }

bool EntryScreenShown(std::string_view output) {
  // The cursor mark is searched from the label onwards, so one sent before the label does not
  // count.
  const std::size_t label = output.find(kLastLabel);
  return label != std::string_view::npos && output.find(kCursorShown, label) != std::string_view::npos;
}

std::unique_ptr<PtyProcess> SpawnRawCat(std::string& error) {
  auto cat = Spawn(TerminalFor({"/bin/sh", "-c", "stty raw -echo; exec cat"}, ""), error);
  if (!cat) return nullptr;
  // Once the shell has become cat, stty has done its work.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(3);
  while (CommandName(cat->Pid()) != "cat") {
    if (Clock::now() >= deadline) {
      error = "the raw cat did not start";
      return nullptr;
    }
    PollUntil({}, Clock::now() + std::chrono::milliseconds(1));
  }
  cat->Discard(std::chrono::milliseconds(20));
  return cat;
}

int QuitProgram(PtyProcess& process) {
  process.Send(kF9);
  return WaitExit(process, Clock::now() + std::chrono::seconds(3));
}

std::string QuitError(PtyProcess& process) {
  const int status = QuitProgram(process);
  // The -1 of a missed deadline is no wait status and must be sorted out first; the exit code
  // means something only after a normal exit, so death by a signal is an error too.
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "F9 did not end the program with exit code 0";
  return {};
}

std::unique_ptr<PtyProcess> SpawnToMainScreen(const SpawnOptions& options, std::string& error) {
  auto program = Spawn(options, error);
  if (!program) return nullptr;
  std::string text;
  // The five seconds run from the child's start, not from here.
  if (!ReadMainScreen(*program, program->Started() + std::chrono::seconds(5), text)) {
    error = "no main screen within 5 s";
    return nullptr;
  }
  return program;
}

}  // namespace merivand::bench
