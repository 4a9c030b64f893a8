#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The forms xterm sends without modifiers.
const std::map<std::string, std::string, std::less<>> kKeys = {
    {"F1", "\x1bOP"},      {"F2", "\x1bOQ"},      {"F3", "\x1bOR"},      {"F4", "\x1bOS"},   {"F5", "\x1b[15~"},
    {"F6", "\x1b[17~"},    {"F7", "\x1b[18~"},    {"F8", "\x1b[19~"},    {"F9", "\x1b[20~"}, {"F10", "\x1b[21~"},
    {"F11", "\x1b[23~"},   {"F12", "\x1b[24~"},   {"Enter", "\r"},       {"Esc", "\x1b"},    {"Tab", "\t"},
    {"Backspace", "\x7f"}, {"Insert", "\x1b[2~"}, {"Delete", "\x1b[3~"}, {"Home", "\x1b[H"}, {"End", "\x1b[F"},
    {"Up", "\x1b[A"},      {"Down", "\x1b[B"},    {"Right", "\x1b[C"},   {"Left", "\x1b[D"},
};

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
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// The PC palette keeps blue in bit 0 and red in bit 2, ANSI the other way round.
int PcFromAnsi(int ansi) {
  if (ansi < 0) return ansi;
  if (ansi > 15) return -2;
  return (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "merivand-pty-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  return pattern;
}

std::map<std::string, std::string> Environment(const std::filesystem::path& dir, const LaunchOptions& options) {
  std::map<std::string, std::string> env = {
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"HOME", dir.string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"MERIVAND_LPT1", (dir / "printer.out").string()},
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
  return env;
}

}  // namespace

struct VtermCallbacks {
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

PtyTerminal::PtyTerminal(LaunchOptions options)
    : rows_(options.rows), cols_(options.cols), answers_(options.answers), dir_(MakeTempDir()) {
  cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  Emulate(options.before);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Cooked modes, as a shell leaves them, so that raw mode is a visible change.
  termios modes{};
  if (::tcgetattr(slave_, &modes) != 0) Fail("tcgetattr");
  modes.c_iflag |= ICRNL | IXON | IUTF8;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  if (::tcsetattr(slave_, TCSANOW, &modes) != 0) Fail("tcsetattr");
  if (::tcgetattr(slave_, &initialTermios_) != 0) Fail("tcgetattr");

  // Everything the child needs is made before the fork.
  const std::string binary = MERIVAND_BINARY;
  const std::string dir = dir_.string();
  std::vector<std::string> envText;
  for (const auto& [name, value] : Environment(dir_, options)) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = binary;
  char* argv[] = {arg0.data(), nullptr};
  const bool fromNull = options.stdinFromNull;
  const std::string stdoutPath = options.stdoutFile.empty() ? std::string() : (dir_ / options.stdoutFile).string();
  const int slave = slave_;
  const int master = master_;

  pid_ = ::fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
    if (fromNull) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null < 0) ::_exit(126);
      ::dup2(null, 0);
      ::close(null);
    }
    if (!stdoutPath.empty()) {
      const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) ::_exit(126);
      ::dup2(out, 1);
      ::close(out);
    }
    // Crash signals sent by the tests must not leave core files behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::close(master);
    ::close(slave);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int signo = 1; signo < NSIG; ++signo) ::sigaction(signo, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(binary.c_str(), argv, envp.data());
    constexpr char kMessage[] = "cannot run the program under test\r\n";
    [[maybe_unused]] const auto n = ::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(127);
  }
}

PtyTerminal::~PtyTerminal() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (vt_ != nullptr) vterm_free(vt_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void PtyTerminal::Send(std::string_view bytes) {
  if (master_ < 0) throw std::logic_error("the terminal is closed");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("write to the pty");
    if (Clock::now() > deadline) throw std::runtime_error("the program does not read its input");
    PumpFor(10);  // the program may be blocked writing to us
  }
}

void PtyTerminal::Click(int row, int col) {
  // libvterm encodes the report in the form the program asked for, and
  // sends nothing while reporting is off, as a real terminal does.
  vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
  char report[256];
  std::string bytes;
  while (const std::size_t r = vterm_output_read(vt_, report, sizeof report)) bytes.append(report, r);
  Send(bytes);
}

void PtyTerminal::Key(std::string_view name) {
  const auto it = kKeys.find(name);
  if (it == kKeys.end()) throw std::invalid_argument("unknown key " + std::string(name));
  Send(it->second);
}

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
  for (const unsigned char c : text) len += (c & 0xC0) != 0x80;
  return WaitFor([&] { return Text(row, col, len) == text; }, seconds);
}

bool PtyTerminal::PumpFor(int timeoutMs) {
  bool got = false;
  if (master_ < 0) {
    // Nothing to read any more: only the program's end to notice.
    for (int waited = 0; waited <= timeoutMs && !status_; waited += 10) {
      Reap(false);
      if (!status_ && waited < timeoutMs) ::usleep(10000);
    }
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  int wait = timeoutMs;
  for (;;) {
    if (::poll(&p, 1, wait) <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    output_.append(buf, static_cast<std::size_t>(n));
    got = true;
    wait = 0;
    // Answers to the program's queries (cursor position, device attributes).
    char reply[256];
    while (const std::size_t r = vterm_output_read(vt_, reply, sizeof reply)) {
      if (!answers_) continue;
      [[maybe_unused]] const auto w = ::write(master_, reply, r);
    }
  }
  Reap(false);
  return got;
}

void PtyTerminal::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int st = 0;
  pid_t r = 0;
  do {
    r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  ExitStatus s;
  if (WIFEXITED(st)) s.code = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) s.signal = WTERMSIG(st);
  status_ = s;
}

std::optional<ExitStatus> PtyTerminal::WaitExit(double seconds) {
  WaitFor([this] { return status_.has_value(); }, seconds);
  if (!status_) return std::nullopt;
  // The pty hands output on asynchronously: read until it has been quiet a while.
  for (int i = 0; i < 50 && PumpFor(150); ++i) {
  }
  return status_;
}

std::string PtyTerminal::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= cols_; ++c) {
    VTermScreenCell cell{};
    if (row < 1 || row > rows_ || c < 1 || !vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell)) {
      continue;
    }
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      out += ' ';
      continue;
    }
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
    line.erase(line.find_last_not_of(' ') + 1);
    out << (r < 10 ? " " : "") << r << "|" << line << "\n";
  }
  return out.str();
}

PcColours PtyTerminal::AnsiColours(int row, int col) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return {-2, -2};
  return {IndexOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)), IndexOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))};
}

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
  PumpFor(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtyTerminal::Signal(int signo) {
  if (Running()) ::kill(pid_, signo);
}

void PtyTerminal::CloseMaster() {
  PumpFor(0);
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyTerminal::Emulate(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

termios PtyTerminal::Termios() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) Fail("tcgetattr");
  return t;
}

std::optional<std::string> PtyTerminal::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PtyTerminal::WriteFile(const std::string& name, std::string_view bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeModes(const termios& t) {
  char text[128];
  std::snprintf(text, sizeof text, "iflag %#o oflag %#o cflag %#o lflag %#o VMIN %d VTIME %d", t.c_iflag, t.c_oflag,
                t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
  return text;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<bool> KeypadTransmits(std::string_view bytes) {
  const std::size_t on = bytes.rfind("\x1b=");
  const std::size_t off = bytes.rfind("\x1b>");
  if (on == std::string_view::npos && off == std::string_view::npos) return std::nullopt;
  return off == std::string_view::npos || (on != std::string_view::npos && on > off);
}

std::vector<std::string> SgrParameters(std::string_view bytes) {
  std::vector<std::string> found;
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
    return c.size() == 8;
  };
  return t.WaitFor(
      [&] { return t.Text(22, 66, 9) == "F9 > Quit" && t.Text(2, 25, 19) == "Merivad Information" && clockShown(); },
      seconds);
}

bool OpenEntryScreen(PtyTerminal& t, double seconds) {
  t.Key("F1");
  return t.WaitFor([&] { return t.Text(6, 1, 10) == "Your Name:" && t.CursorVisible(); }, seconds);
}

}  // namespace merivand::terminal
