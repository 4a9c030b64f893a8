#include "platform/terminal/terminal_display.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/ansi_writer.h"
#include "platform/terminal/mouse_report.h"
#include "platform/terminal/terminal_handover.h"
#include "platform/text/cp437.h"

namespace merivand {

namespace {

constexpr int Index(int row, int col) { return (row - 1) * kScreenColumns + (col - 1); }
constexpr int Foreground(int attr) { return attr & 0x0F; }
constexpr int Background(int attr) { return attr >> 4; }

// The PC palette has blue in bit 0 and red in bit 2; ANSI the other way round.
constexpr int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The DECSCUSR shapes blink, as the PC's cursor does; there is no half block, so insert mode gets a block.
constexpr int DecscusrShape(CursorShape s) { return s == CursorShape::Underline ? 3 : 1; }
constexpr int LinuxShape(CursorShape s) { return s == CursorShape::Underline ? 2 : 4; }

// The first that fits the width is shown.
constexpr std::string_view kNotices[] = {"Please enlarge the window to 80 x 25", "Enlarge to 80 x 25", "80 x 25"};

}  // namespace

TerminalDisplay::TerminalDisplay(Writer write, TerminalCapabilities caps, Writer writeIfRoom)
    : write_(std::move(write)), writeIfRoom_(std::move(writeIfRoom)), caps_(std::move(caps)) {
  if (!writeIfRoom_) writeIfRoom_ = write_;
}

void TerminalDisplay::Start(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  ++handBackVersion_;
  std::string out;
  Repaint(out);
  started_ = true;
  Send(out);
}

void TerminalDisplay::Resize(int rows, int cols) {
  auto clamp = [](int n) { return static_cast<std::uint64_t>(std::clamp(n, 0, 0xFFFF)); };
  pendingSize_.store((std::uint64_t{1} << 32) | (clamp(rows) << 16) | clamp(cols));
}

void TerminalDisplay::RequestRedraw() { redraw_.store(true); }

void TerminalDisplay::Beep() {
  std::unique_lock lock(writeMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    bellPending_.store(true);
    return;
  }
  std::string out;
  AnsiWriter(out).Bell();
  writeIfRoom_(out);
}

void TerminalDisplay::Present(const CellScreen& screen) {
  bool repaint = !started_;
  if (std::uint64_t size = pendingSize_.exchange(0); size != 0) {
    rows_ = static_cast<int>((size >> 16) & 0xFFFF);
    cols_ = static_cast<int>(size & 0xFFFF);
    ++handBackVersion_;
    repaint = true;
  }
  if (redraw_.exchange(false)) repaint = true;
  // Nothing changed since the last frame: nothing to compare or send.
  if (!repaint && &screen == lastScreen_ && screen.Version() == lastVersion_) return;
  lastScreen_ = &screen;
  lastVersion_ = screen.Version();

  std::string out;
  if (repaint) {
    Repaint(out);
    started_ = true;
  }
  if (ShownRows() > 0) {
    DrawCells(screen, out);
    PlaceCursor(screen, out);
  }
  SwitchMouse(screen, out);
  if (!out.empty()) Send(out);
}

std::string TerminalDisplay::RestoreSequence(const CellScreen& screen) const {
  std::string out;
  if (caps_.mouse) out += MouseReportingSwitch(false);
  AnsiWriter w(out);
  w.Sgr({0});
  AppendHandBack(caps_, shapeChanged_, out);
  const int shown = ShownRows();
  // The shell's next line goes to column 1 below everything the program
  // leaves on the screen: at the cursor when it stands below it all (after
  // the quit, after a report), else on the row after the last one in use.
  int lastUsed = 0;
  for (int row = shown == 0 ? kScreenRows : shown; row >= 1 && lastUsed == 0; --row) {
    if (screen.RowText(row).find_first_not_of(' ') != std::string_view::npos) lastUsed = row;
  }
  // Nothing left on the screen (after the quit): it is cleared in the
  // terminal's own colours, so that a light terminal is whole again; so is
  // a window too small to show the screen, its notice gone with it.
  if (lastUsed == 0) w.EraseScreen();
  if (shown == 0) {
    w.MoveTo(lastUsed == 0 ? 1 : std::max(rows_, 1), 1);  // else under the notice
    w.ShowCursor(true);
    return out;
  }
  const int cursorRow = std::min(screen.Row(), shown);
  if (cursorRow > lastUsed) {
    w.MoveTo(cursorRow, 1);
  } else if (lastUsed < rows_) {
    w.MoveTo(lastUsed + 1, 1);
  } else {
    w.MoveTo(rows_, 1);
    out += "\r\n";  // the terminal scrolls to make room
  }
  w.ShowCursor(true);
  return out;
}

int TerminalDisplay::RowsShown(int rows, int cols) {
  if (cols < kScreenColumns) return 0;
  if (rows >= kScreenRows) return kScreenRows;
  return rows == kScreenRows - 1 ? rows : 0;
}

// Cells that look alike compare equal: byte 0 is a space, a blank's foreground
// does not show, and colours the terminal cannot tell apart are merged. The
// background's high bit is the PC's blink bit, which is not shown.
Cell TerminalDisplay::Visible(Cell c) const {
  if (c.ch == 0) c.ch = ' ';
  int fg = Foreground(c.attr);
  int bg = Background(c.attr) & 0x07;
  if (caps_.colours == 0) fg = bg = 0;
  if (Blank(c)) fg = 0;
  c.attr = Attribute(fg, bg);
  return c;
}

void TerminalDisplay::Repaint(std::string& out) {
  AnsiWriter w(out);
  AppendTakeOver(caps_, out);
  attr_ = -1;
  SetAttribute(caps_.colours == 0 ? 0 : kDefaultAttribute, true, out);
  if (caps_.backColourErase) {
    w.EraseScreen();
  } else {
    const std::string spaces(static_cast<std::size_t>(std::max(cols_, 0)), ' ');
    for (int r = 1; r <= rows_; ++r) w.MoveTo(r, 1).Text(spaces);
  }
  row_ = 0;
  w.ShowCursor(false);
  cursorShown_ = false;
  shapeShown_.reset();      // another program may have changed it while we were stopped
  mouseReporting_.reset();  // the way out may have switched it off while we were stopped
  shown_.fill(Visible(Cell{}));
  if (ShownRows() == 0) DrawNotice(out);
}

void TerminalDisplay::DrawNotice(std::string& out) {
  if (rows_ < 1 || cols_ < 1) return;
  const auto width = static_cast<std::size_t>(cols_);
  std::string_view text = kNotices[std::size(kNotices) - 1].substr(0, width);
  for (std::string_view notice : kNotices) {
    if (notice.size() <= width) {
      text = notice;
      break;
    }
  }
  SetAttribute(caps_.colours == 0 ? 0 : kDefaultAttribute, true, out);
  AnsiWriter(out).MoveTo((rows_ + 1) / 2, (cols_ - static_cast<int>(text.size())) / 2 + 1).Text(text);
  row_ = 0;
}

void TerminalDisplay::DrawCells(const CellScreen& screen, std::string& out) {
  const int rows = ShownRows();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell want = Visible(screen.At(r, c));
      if (shown_[static_cast<std::size_t>(Index(r, c))] == want) continue;
      MoveTo(r, c, out);
      Put(want, out);
    }
  }
}

void TerminalDisplay::PlaceCursor(const CellScreen& screen, std::string& out) {
  AnsiWriter w(out);
  if (!screen.CursorVisible()) {
    if (cursorShown_ != false) w.ShowCursor(false);
    cursorShown_ = false;
    return;
  }
  MoveTo(std::min(screen.Row(), ShownRows()), std::min(screen.Column(), kScreenColumns), out);
  if (shapeShown_ != screen.Shape()) {
    if (caps_.cursorStyle == TerminalCapabilities::CursorStyle::Decscusr) w.CursorStyle(DecscusrShape(screen.Shape()));
    if (caps_.cursorStyle == TerminalCapabilities::CursorStyle::LinuxConsole) w.LinuxCursor(LinuxShape(screen.Shape()));
    shapeShown_ = screen.Shape();
    const bool changed = caps_.cursorStyle != TerminalCapabilities::CursorStyle::None;
    if (changed != shapeChanged_) ++handBackVersion_;
    shapeChanged_ = changed;
  }
  if (cursorShown_ != true) w.ShowCursor(true);
  cursorShown_ = true;
}

// Clicks are reported only while a key bar is shown, so that everywhere else
// the mouse stays the terminal's own.
void TerminalDisplay::SwitchMouse(const CellScreen& screen, std::string& out) {
  if (!caps_.mouse) return;
  const bool want = ShownRows() > 0 && screen.ShownKeyBar().Shown();
  if (mouseReporting_ == want) return;
  out += MouseReportingSwitch(want);
  mouseReporting_ = want;
}

// A short step to the right along the row is cheaper as the cells in between,
// written again, than as a cursor position; they must look the same in the
// current colour.
void TerminalDisplay::MoveTo(int row, int col, std::string& out) {
  if (row_ == row && col_ == col) return;
  std::string cup;
  AnsiWriter(cup).MoveTo(row, col);
  if (row_ == row && col_ < col && attr_ >= 0) {
    std::string gap;
    bool same = true;
    for (int c = col_; c < col && same; ++c) {
      const Cell s = shown_[static_cast<std::size_t>(Index(row, c))];
      same = Background(s.attr) == Background(attr_) && (Blank(s) || Foreground(s.attr) == Foreground(attr_));
      AppendGlyph(s.ch, gap);
      same = same && gap.size() <= cup.size();
    }
    if (same) {
      out += gap;
      col_ = col;
      return;
    }
  }
  out += cup;
  row_ = row;
  col_ = col;
}

void TerminalDisplay::SetAttribute(std::uint8_t attr, bool foregroundMatters, std::string& out) {
  int want = attr;
  if (!foregroundMatters && attr_ >= 0) want = (attr & 0xF0) | Foreground(attr_);
  if (want == attr_) return;
  const bool known = attr_ >= 0;
  int params[5];
  std::size_t n = 0;
  if (!known) params[n++] = 0;
  if (caps_.colours > 0) {
    const int fg = Foreground(want);
    if (!known || fg != Foreground(attr_)) {
      const bool bright = (fg & 0x08) != 0;
      const bool wasBright = known && (attr_ & 0x08) != 0;
      // Bold is the bright half: on eight-colour terminals as such, and the
      // Linux console turns 90-97 into it. 30-37 leave it on.
      if (wasBright && !bright) params[n++] = 22;
      if (caps_.colours < 16) {
        if (bright && !wasBright) params[n++] = 1;
        params[n++] = 30 + Ansi(fg & 0x07);
      } else {
        params[n++] = bright ? 90 + Ansi(fg & 0x07) : 30 + Ansi(fg);
      }
    }
    // Always explicit, so that the screen is black in a light-themed terminal too.
    if (!known || Background(want) != Background(attr_)) params[n++] = 40 + Ansi(Background(want));
  }
  AnsiWriter(out).Sgr(std::span<const int>(params, n));
  attr_ = want;
}

void TerminalDisplay::Put(Cell c, std::string& out) {
  SetAttribute(c.attr, !Blank(c), out);
  AppendGlyph(c.ch, out);
  shown_[static_cast<std::size_t>(Index(row_, col_))] = c;
  // After the last column the terminal waits to wrap: the position is then unknown.
  if (++col_ > cols_) row_ = 0;
}

void TerminalDisplay::AppendGlyph(std::uint8_t ch, std::string& out) const {
  if (!caps_.utf8) {
    out += AsciiApproximation(ch);
  } else if (ch >= 0x20 && ch < 0x7F) {
    out += static_cast<char>(ch);
  } else {
    AppendUtf8(out, UnicodeOf(ch));
  }
}

void TerminalDisplay::Send(std::string_view bytes) {
  std::lock_guard lock(writeMutex_);
  write_(bytes);
  if (bellPending_.exchange(false)) {
    std::string bell;
    AnsiWriter(bell).Bell();
    write_(bell);
  }
}

}  // namespace merivand
