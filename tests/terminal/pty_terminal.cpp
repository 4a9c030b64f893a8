/*
 * Starts the program under test on a pseudo-terminal and keeps a libvterm screen in step with what
 * it writes, so tests can type, wait and read cells back. Output takes one path: PumpFor drains
 * the pty, feeds the emulator, appends to output_, sends the emulator's replies back and then
 * reaps the child. The screen getters only look at the emulator's current state, so a test must
 * pump, usually through one of the waits, before it reads. Rows and columns count from 1 at the
 * interface and from 0 inside libvterm. Once status_ is set, the child has been collected and its
 * pid must no longer be used.
 */
#include "pty_terminal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#ifndef MERIVAND_BINARY
#error "MERIVAND_BINARY must name the program under test"
#endif

namespace merivand::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// The range of c picks the length, and each byte after the first carries six bits. For 0xE9 the
// two-byte branch gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int IndexOf(const VTermColor& c, bool isDefault) {
  // The default flag is separate from the colour's type, so it has to be tested first; otherwise a
  // default colour would come out as an index or as -2.
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// The PC palette keeps blue in bit 0 and red in bit 2, ANSI the other way round.
int PcFromAnsi(int ansi) {
  if (ansi < 0) return ansi;
  if (ansi > 15) return -2;
  // 0x0A keeps green and the bright bit in place while bits 0 and 2 change places: ANSI 1 becomes
  // 4, and ANSI 12 becomes 8 | 1 = 9.
  return (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

// Builds the environment from nothing rather than from the test's own, so settings of the calling
// shell cannot change a result. Later steps win: defaults, then the variables passed through, then
// the options.
std::vector<std::string> Environment(const std::string& dir, const LaunchOptions& options) {
  std::map<std::string, std::string> env = {
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"HOME", dir},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"MERIVAND_LPT1", dir + "/printer.out"},
  };
  // The date on the screen must be the test's date; sanitizer settings go through.
  for (const char* name : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  for (const auto& [name, value] : options.env) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> pairs;
  for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
  return pairs;
}

}  // namespace

// Stands outside the unnamed namespace because the friend declaration in PtyTerminal names this
// struct in the enclosing namespace; a struct inside it would be another type without access.
struct VtermCallbacks {
  // Runs inside vterm_input_write, so the fields are already up to date when PumpFor returns.
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* t = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) t->cursorShape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) t->cursorBlink_ = value->boolean != 0;
    if (prop == VTERM_PROP_MOUSE) t->mouseMode_ = value->number;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
};

namespace {

// libvterm keeps the pointer, so this must outlive every terminal.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = VtermCallbacks::SetTermProp,
    .bell = VtermCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

}  // namespace

PtyTerminal::PtyTerminal(LaunchOptions options) : rows_(options.rows), cols_(options.cols), answers_(options.answers) {
  cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that the properties the reset announces already reach this object.
  // libvterm keeps the pointer to it, so the object must stay at one address.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  Emulate(options.before);

  testing::PtyOptions pty;
  pty.rows = rows_;
  pty.cols = cols_;
  // Cooked modes, as a shell leaves them, so that raw mode is a visible change.
  pty.modes = [](termios& modes) {
    modes.c_iflag |= ICRNL | IXON | IUTF8;
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  };
  std::vector<std::string> argv = options.through;
  argv.emplace_back(MERIVAND_BINARY);
  testing::Exec program(argv, Environment(dir_.Path(), options), dir_.Path());
  if (options.stdinFromNull) program.stdinPath = "/dev/null";
  if (!options.stdoutFile.empty()) program.stdoutPath = dir_ / options.stdoutFile;
  child_.emplace(pty, [&program] { return program(); });
  pid_ = child_->Pid();
}

PtyTerminal::~PtyTerminal() {
  // The child goes first: dir_ is destroyed only after this body, so the program is gone before
  // its working directory is.
  child_.reset();
  if (vt_ != nullptr) vterm_free(vt_);
}

// Key and Click end here too. A closed master is a mistake in the test (logic_error); bytes not
// taken within ten seconds are a failure of the program (runtime_error).
void PtyTerminal::Send(std::string_view bytes) {
  if (child_->Master() < 0) throw std::logic_error("the terminal is closed");
  // The program may be blocked writing to us.
  if (!child_->Send(bytes, std::chrono::seconds(10), [this] { PumpFor(0); })) {
    throw std::runtime_error("the program does not read its input");
  }
}

void PtyTerminal::Click(int row, int col) {
  // libvterm encodes the report in the form the program asked for, and
  // sends nothing while reporting is off, as a real terminal does.
  vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
  char report[256];
  // The report comes out of the same libvterm buffer as query replies. Taking it here sends it
  // even when answers_ is false.
  std::string bytes;
  while (const std::size_t r = vterm_output_read(vt_, report, sizeof report)) bytes.append(report, r);
  Send(bytes);
}

void PtyTerminal::Key(std::string_view name) {
  const std::string_view bytes = testing::XtermKey(name);
  if (bytes.empty()) throw std::invalid_argument("unknown key " + std::string(name));
  Send(bytes);
}

// The condition is tested before the deadline, so it gets at least one try even with zero seconds,
// and one more after the last pump.
bool PtyTerminal::WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    PumpFor(0);
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    PumpFor(50);
  }
}

bool PtyTerminal::WaitForText(int row, int col, std::string_view text, double seconds) {
  int len = 0;  // cells, one per UTF-8 character
  // Bytes of the form 10xxxxxx continue a character and do not count: "é " is three bytes but two
  // cells. This holds only for characters one cell wide.
  for (const unsigned char c : text) len += (c & 0xC0) != 0x80;
  return WaitFor([&] { return Text(row, col, len) == text; }, seconds);
}

bool PtyTerminal::PumpFor(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // With the master closed the result is always false. A timeout of 0 skips the polling loop, but
  // the Reap after it still notices an ended program.
  if (child_->Master() < 0) {
    // Nothing to read any more: only the program's end to notice.
    while (!status_ && Clock::now() < deadline) {
      Reap(false);
      if (!status_) ::usleep(10000);
    }
    Reap(false);
    return false;
  }
  bool got = false;
  std::string bytes;
  for (;;) {
    bytes.clear();
    child_->Drain(bytes);
    // Waits only for the first bytes. After that an empty drain ends the call, so PumpFor(150)
    // with output at 40 ms returns then, not at 150.
    if (bytes.empty() && (got || !child_->WaitReadable(deadline))) break;
    if (bytes.empty()) continue;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    output_ += bytes;
    got = true;
    // Answers to the program's queries (cursor position, device attributes).
    char reply[256];
    // Emptied even when answers_ is false; replies left behind would go out with the next Click.
    while (const std::size_t r = vterm_output_read(vt_, reply, sizeof reply)) {
      if (answers_) child_->Send(std::string_view(reply, r), std::chrono::seconds(1));
    }
  }
  Reap(false);
  return got;
}

// Without block the deadline is now, which makes this a poll. The first status collected is kept,
// and later calls return at once.
void PtyTerminal::Reap(bool block) {
  if (status_) return;
  const auto deadline = block ? Clock::now() + std::chrono::seconds(10) : Clock::now();
  const std::optional<int> st = child_->Wait(deadline);
  if (!st) return;
  ExitStatus s;
  // Just one of the two fields changes: a program killed by signal 9 leaves code -1 and signal 9.
  if (WIFEXITED(*st)) s.code = WEXITSTATUS(*st);
  if (WIFSIGNALED(*st)) s.signal = WTERMSIG(*st);
  status_ = s;
}

std::optional<ExitStatus> PtyTerminal::WaitExit(double seconds) {
  // PumpFor reaps on every round, which is what sets status_. The reading afterwards stops at the
  // first 150 ms of silence, or after 50 rounds if output keeps coming.
  WaitFor([this] { return status_.has_value(); }, seconds);
  if (!status_) return std::nullopt;
  // The pty hands output on asynchronously: read until it has been quiet a while.
  for (int i = 0; i < 50 && PumpFor(150); ++i) {
  }
  return status_;
}

std::optional<ExitStatus> PtyTerminal::WaitExitUnread(double seconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Calls Reap directly, since PumpFor would read the output. The Reap in the loop's first part
  // finds a program that has already ended even when seconds is 0.
  for (Reap(false); !status_ && Clock::now() < deadline; Reap(false)) ::usleep(10000);
  return status_;
}

std::string PtyTerminal::Text(int row, int col, int len) const {
  std::string out;
  // Cells off the screen add nothing, so the result can be shorter than len: column 75 with len 10
  // gives six cells on 80 columns.
  for (int c = col; c < col + len && c <= cols_; ++c) {
    VTermScreenCell cell{};
    if (row < 1 || row > rows_ || c < 1 || !vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell)) {
      continue;
    }
    // 0 is an empty cell and -1 the right half of a wide character. Both give a space, so a wide
    // character reads as itself plus a space.
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      out += ' ';
      continue;
    }
    // A cell can hold a base character followed by combining marks; all of them belong to the
    // text.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(cell.chars[i], out);
  }
  return out;
}

std::string PtyTerminal::Screen() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += Row(r);
  return out;
}

std::string PtyTerminal::Dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << ", cursor " << CursorPosition().first << "," << CursorPosition().second
      << (cursorVisible_ ? " shown" : " hidden") << ":\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string line = Row(r);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << (r < 10 ? " " : "") << r << "|" << line << "\n";
  }
  return out.str();
}

PcColours PtyTerminal::AnsiColours(int row, int col) const {
  VTermScreenCell cell{};
  // A cell off the screen gives the same -2 as a direct colour.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return {-2, -2};
  return {IndexOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)), IndexOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))};
}

// Red on black, {1, 0} in ANSI numbers, becomes {4, 0}. Default stays -1, and indices above 15
// turn into -2 here.
PcColours PtyTerminal::PcColour(int row, int col) const {
  const PcColours ansi = AnsiColours(row, col);
  return {PcFromAnsi(ansi.fg), PcFromAnsi(ansi.bg)};
}

bool PtyTerminal::Bold(int row, int col) const {
  VTermScreenCell cell{};
  return vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell) && cell.attrs.bold != 0;
}

std::pair<int, int> PtyTerminal::CursorPosition() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

void PtyTerminal::Resize(int rows, int cols) {
  // Output already waiting was written for the old size, so it goes into the old grid before that
  // changes.
  PumpFor(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  child_->Resize(rows, cols);
}

void PtyTerminal::Signal(int signo) {
  // A collected pid may already belong to another process, so nothing is sent once status_ is set.
  if (Running()) ::kill(pid_, signo);
}

void PtyTerminal::CloseMaster() {
  // Last chance to read what is waiting in the pty.
  PumpFor(0);
  child_->CloseMaster();
}

// Bypasses output_, so Output() still holds only the program's bytes.
void PtyTerminal::Emulate(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::optional<std::string> PtyTerminal::ReadFile(const std::string& name) const { return dir_.Read(name); }

void PtyTerminal::WriteFile(const std::string& name, std::string_view bytes) const { dir_.Write(name, bytes); }

std::optional<bool> KeypadTransmits(std::string_view bytes) {
  const std::size_t on = bytes.rfind("\x1b=");
  const std::size_t off = bytes.rfind("\x1b>");
  if (on == std::string_view::npos && off == std::string_view::npos) return std::nullopt;
  // The later sequence wins: ESC = at 0 and ESC > at 10 give false.
  return off == std::string_view::npos || (on != std::string_view::npos && on > off);
}

std::vector<std::string> SgrParameters(std::string_view bytes) {
  std::vector<std::string> found;
  // "ESC[1;32m ESC[K ESC[m" gives "1;32" and an empty string: the K sequence is passed over, and a
  // bare reset counts with no parameters. A sequence cut off at the end is left out.
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x30 &&
           static_cast<unsigned char>(bytes[end]) <= 0x3F) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') found.emplace_back(bytes.substr(at + 2, end - at - 2));
  }
  return found;
}

bool WaitForMainScreen(PtyTerminal& t, double seconds) {
  const auto clockShown = [&t] {
    const std::string c = t.Text(3, 60, 8);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const bool colon = i == 2 || i == 5;
      if (colon ? c[i] != ':' : (c[i] < '0' || c[i] > '9')) return false;
    }
    // The loop accepts a short or empty string, so the length has to be checked as well.
    return c.size() == 8;
  };
  return t.WaitFor(
      [&] { return t.Text(22, 66, 9) == "F9 > Quit" && t.Text(2, 25, 19) == "Merivad Information" && clockShown(); },
      seconds);
}

bool OpenEntryScreen(PtyTerminal& t, double seconds) {
  t.Key("F1");
  // The main screen hides the cursor, so a visible one together with the label shows that the
  // field is ready for typing.
  return t.WaitFor([&] { return t.Text(6, 1, 10) == "Your Name:" && t.CursorVisible(); }, seconds);
}

}  // namespace merivand::terminal
