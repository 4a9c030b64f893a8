// Runs the built program in a real pseudo-terminal and reads its screen back
// cell by cell through libvterm: characters, colours, cursor and beeps.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_child.h"
#include "support/temp_dir.h"
#include "support/terminal_modes.h"
#include "support/text.h"
#include "support/xterm_keys.h"

struct VTerm;
struct VTermScreen;

namespace merivand::terminal {

struct LaunchOptions {
  int rows = 25;
  int cols = 80;
  // Added to, or replacing, the clean default environment (TERM, LANG, LC_ALL,
  // MERIVAND_LPT1=<dir>/printer.out, ...). An empty value removes the variable.
  std::map<std::string, std::string> env;
  // Standard input from /dev/null; the pty stays the controlling terminal.
  bool stdinFromNull = false;
  // Standard output to this file in the program's directory instead of the pty.
  std::string stdoutFile;
  // Written to the emulated screen before the program starts: the state a
  // shell leaves the terminal in (a cursor shape, say).
  std::string before;
  // The terminal answers queries (device attributes, DECRQSS, cursor position).
  bool answers = true;
  // A command the program is started through, its path as the last argument
  // (a shell that sets limits, one that changes the user), in the program's
  // directory.
  std::vector<std::string> through;
};

// Foreground and background as numbers of the PC palette; -1 for the
// terminal's default colour, -2 for a colour outside the 16 indexed ones.
struct PcColours {
  int fg = -1;
  int bg = -1;
  bool operator==(const PcColours&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const PcColours& c) { return out << c.fg << " on " << c.bg; }
};

struct ExitStatus {
  int code = -1;   // exit code when the process exited
  int signal = 0;  // the signal that ended it, else 0
};

class PtyTerminal {
 public:
  explicit PtyTerminal(LaunchOptions options = {});
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;
  // Kills the program if it still runs and removes the working directory.
  ~PtyTerminal();

  // Typing: raw bytes, or a named key ("F1".."F12", "Enter", "Esc", "Insert",
  // "Delete", "Home", "End", "Up", "Down", "Left", "Right", "Backspace", "Tab").
  void Send(std::string_view bytes);
  void Key(std::string_view name);

  // Reads the program's output until `done` holds, at most `seconds`.
  bool WaitFor(const std::function<bool()>& done, double seconds);
  bool WaitForText(int row, int col, std::string_view text, double seconds);
  // Reads whatever output is there now, without waiting.
  void Pump() { PumpFor(0); }
  // Every byte the program has sent to the terminal so far.
  const std::string& Output() const { return output_; }
  // Writes straight into the emulated screen, as another program sharing the
  // terminal would: to see what the program draws again.
  void Emulate(std::string_view bytes);

  // The screen; rows and columns from 1. Text is UTF-8; an empty cell is a space.
  std::string Text(int row, int col, int len) const;
  std::string Row(int row) const { return Text(row, 1, cols_); }
  // All rows joined without separators, so wrapped lines read on.
  std::string Screen() const;
  // The screen with row numbers, for failure messages.
  std::string Dump() const;
  // ANSI palette indices (0-15), -1 default, -2 direct colour.
  PcColours AnsiColours(int row, int col) const;
  PcColours PcColour(int row, int col) const;
  bool Bold(int row, int col) const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }  // a VTERM_PROP_CURSORSHAPE_* value
  bool CursorBlinks() const { return cursorBlink_; }
  std::pair<int, int> CursorPosition() const;  // row, column
  int Bells() const { return bells_; }
  // The terminal reports mouse buttons (the program switched reporting on).
  bool MouseReporting() const { return mouseMode_ != 0; }
  // A click of the left button at a cell, as the terminal reports it once
  // reporting is on in the SGR form.
  void Click(int row, int col);

  // Resizes the pty (the kernel sends SIGWINCH) and the emulated screen.
  void Resize(int rows, int cols);
  void Signal(int signo);
  pid_t Pid() const { return pid_; }
  // The terminal goes away: the master side is closed (the slave is hung up).
  // Nothing can be typed or read from then on.
  void CloseMaster();
  // Reads output until the program ends, at most `seconds`; then reads what it
  // left in the pty. Nothing while it still runs.
  std::optional<ExitStatus> WaitExit(double seconds);
  bool Running() const { return pid_ > 0 && !status_; }
  // Waits for the program's end without reading a byte of its output: a
  // terminal that has stopped reading stays so. At most `seconds`.
  std::optional<ExitStatus> WaitExitUnread(double seconds);

  // The terminal's modes now, and as they were before the program started.
  termios Termios() const { return child_->ModesNow(); }
  const termios& InitialTermios() const { return child_->ModesBefore(); }

  // The program's current directory, and files in it.
  std::filesystem::path Dir() const { return dir_.Path(); }
  std::optional<std::string> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, std::string_view bytes) const;

 private:
  friend struct VtermCallbacks;
  // Reads output for up to `timeoutMs` (0: only what is there); true when any came.
  bool PumpFor(int timeoutMs);
  void Reap(bool block);

  int rows_;
  int cols_;
  bool answers_;
  testing::TempDir dir_{"pty"};
  std::optional<testing::PtyChild> child_;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  int cursorShape_ = 0;
  bool cursorBlink_ = true;
  int bells_ = 0;
  int mouseMode_ = 0;  // a VTERM_PROP_MOUSE_* value
  std::string output_;
};

using testing::Escaped;
using testing::ModesDiff;

// Whether the last keypad mode in the bytes is transmit (DECKPAM, ESC =) or
// local (DECKPNM, ESC >); nullopt when they set none.
std::optional<bool> KeypadTransmits(std::string_view bytes);

// The parameter strings of every SGR sequence (CSI ... m) in the bytes, in order.
std::vector<std::string> SgrParameters(std::string_view bytes);

// The main screen is up and its idle loop runs (the clock is drawn only
// there), so the function keys are armed.
bool WaitForMainScreen(PtyTerminal& t, double seconds = 15);

// F1 from the main screen, until the entry screen's first field takes input.
bool OpenEntryScreen(PtyTerminal& t, double seconds = 10);

}  // namespace merivand::terminal
