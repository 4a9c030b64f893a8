/*
 * Runs TerminalDisplay against FakeTerminal, a small emulator that turns the bytes it receives
 * back into cells, colours and cursor state. Rig joins the two: the display's writer records each
 * write and feeds it to the emulator, and Shows compares the emulator cell by cell with the
 * CellScreen that was presented. Tests of what is seen go through Shows, while tests of economy
 * and exact sequences compare the bytes themselves. Frames are sent as differences, so an expected
 * string depends on the frames before it. On a change of size the emulator is resized first and
 * the display second.
 */
#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/ansi_writer.h"
#include "platform/text/cp437.h"
#include "support/text.h"

namespace merivand {
namespace {

using Style = TerminalCapabilities::CursorStyle;

constexpr const char* kPasteOff = "\x1b[?2004l";

// A small terminal that carries out the sequences the renderer sends and
// records anything else. Colours behave as on the Linux console, the strictest
// case: 90-97 are 30-37 plus bold, and only SGR 0 or 22 take the bold away.
class FakeTerminal {
 public:
  // A fresh Glyph differs from a painted blank in both character and background, so a cell the
  // renderer forgot fails the comparison in Shows.
  struct Glyph {
    char32_t ch = U'?';  // never painted
    int fg = -1;         // -1: the terminal's default colour
    int bg = -1;
  };

  // bce says whether an erase fills with the current background or leaves the terminal's default
  // colour.
  FakeTerminal(int rows, int cols, bool bce) : bce_(bce) { Resize(rows, cols); }

  // A resize leaves unpainted cells everywhere, so that a missing repaint shows.
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    cells_.assign(static_cast<std::size_t>(rows * cols), Glyph{});
    // The cursor is pulled inside the new size but otherwise stays where it was.
    row = std::min(row, rows);
    col = std::min(col, cols);
    pendingWrap_ = false;
  }

  // Nothing is carried over between calls, so each write must end on a whole character and a whole
  // sequence.
  void Feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        i = Escape(s, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        // Every control byte except Esc and BEL lands here, line feeds and carriage returns
        // included, and then makes Shows fail.
        unknown.emplace_back(1, static_cast<char>(b));
        ++i;
      } else {
        // The lead byte gives the length, and the shifted mask strips its length bits. For E2 95
        // 94 the length is 3 and the mask 0x0F, so u goes from 2 to 0x95 to 0x2554.
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) u = (u << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        Print(u);
        i += len;
      }
    }
  }

  // Rows and columns count from 1, as in the terminal's own sequences, and are not checked; row 2,
  // column 1 of an 80 column terminal is index 80.
  const Glyph& At(int r, int c) const { return cells_[static_cast<std::size_t>((r - 1) * cols_ + (c - 1))]; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  std::string RowText(int r) const {
    std::string text;
    // Anything outside ASCII becomes '~' and an unpainted cell reads '?', so the text keeps one
    // byte per column.
    for (int c = 1; c <= cols_; ++c) text += At(r, c).ch < 0x80 ? static_cast<char>(At(r, c).ch) : '~';
    return text;
  }

  int row = 1;
  int col = 1;
  bool cursorVisible = true;
  // For this and linuxCursor, -1 means that no such sequence has ever arrived, which differs from
  // an explicit 0.
  int decscusr = -1;
  int linuxCursor = -1;
  // DEC private mode 2004: pastes come marked.
  bool bracketedPaste = false;
  int bells = 0;
  int cursorMoves = 0;
  bool scrolled = false;
  bool boldSent = false;
  std::vector<int> sgrParams;  // every SGR parameter ever received
  // Holds the parameters of the latest SGR sequence only, so a test can tell what the last colour
  // change asked for.
  std::vector<int> lastSgr;
  std::vector<std::string> unknown;

 private:
  Glyph& Mutable(int r, int c) { return cells_[static_cast<std::size_t>((r - 1) * cols_ + (c - 1))]; }

  // Wraps late, as real terminals do: a character in the last column leaves the cursor there, and
  // only the next one moves to a new line. A frame may therefore fill the bottom right cell, but
  // one character more sets scrolled. The cells are not moved up, since the flag alone fails the
  // test.
  void Print(char32_t u) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      col = 1;
      if (row == rows_) {
        scrolled = true;
      } else {
        ++row;
      }
    }
    // Bold adds 8 to a chosen foreground, so 2 becomes 10, but the default colour stays -1.
    Mutable(row, col) = Glyph{u, fg_ < 0 ? -1 : fg_ + (bright_ ? 8 : 0), bg_};
    if (col == cols_) {
      pendingWrap_ = true;
    } else {
      ++col;
    }
  }

  // Handles one sequence beginning at start and returns the index just past it. Sequences of the
  // form Esc [ are parsed into parameters, intermediate bytes and a final byte; what matches no
  // branch goes to unknown.
  std::size_t Escape(std::string_view s, std::size_t start) {
    std::size_t i = start + 1;
    if (i >= s.size() || s[i] != '[') {
      // Only Esc and the byte after it are taken. The rest of an OSC sequence would be printed as
      // text, so tests that send one do not use Shows.
      unknown.emplace_back(s.substr(start, 2));
      return start + 2;
    }
    ++i;
    const bool priv = i < s.size() && s[i] == '?';
    if (priv) ++i;
    std::vector<int> params;
    // -1 marks an omitted parameter. "\x1b[;5H" gives {-1, 5}, and param(0, 1) then answers with
    // the default 1.
    int current = -1;
    for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';'); ++i) {
      if (s[i] == ';') {
        params.push_back(current);
        current = -1;
      } else {
        current = std::max(current, 0) * 10 + (s[i] - '0');
      }
    }
    // The last parameter has no ';' after it and is added here. With no digits and no ';' the list
    // stays empty, which the SGR branch relies on.
    if (current >= 0 || !params.empty()) params.push_back(current);
    std::string intermediate;
    for (; i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F; ++i) intermediate += s[i];
    // The input ended before a final byte: the remainder is recorded as unknown, and the returned
    // index ends the loop in Feed.
    if (i >= s.size()) {
      unknown.emplace_back(s.substr(start));
      return i;
    }
    const char final = s[i];
    const std::string seq(s.substr(start, i + 1 - start));
    auto param = [&](std::size_t k, int def) { return k < params.size() && params[k] >= 0 ? params[k] : def; };
    if (!priv && intermediate.empty() && final == 'H') {
      row = std::clamp(param(0, 1), 1, rows_);
      col = std::clamp(param(1, 1), 1, cols_);
      pendingWrap_ = false;
      ++cursorMoves;
    } else if (!priv && intermediate.empty() && final == 'J' && param(0, 0) == 2) {
      // Without bce the erased cells get the default background, which is not the black that Shows
      // asks for, so the renderer has to paint its blanks itself. The cursor does not move.
      std::fill(cells_.begin(), cells_.end(), Glyph{U' ', -1, bce_ ? bg_ : -1});
    } else if (!priv && intermediate.empty() && final == 'm') {
      // An SGR without parameters is a reset, the same as SGR 0.
      Sgr(params.empty() ? std::vector<int>{0} : params);
    } else if (priv && (final == 'h' || final == 'l') && param(0, 0) == 25) {
      cursorVisible = final == 'h';
    } else if (priv && (final == 'h' || final == 'l') && param(0, 0) == 2004) {
      bracketedPaste = final == 'h';
    } else if (!priv && intermediate == " " && final == 'q') {
      decscusr = param(0, 0);
    } else if (priv && final == 'c') {
      linuxCursor = param(0, 0);
    } else {
      unknown.push_back(seq);
    }
    return i + 1;
  }

  // Applies the parameters from left to right, so a reset must stand before the colours it is sent
  // with: 0;92;40 ends as bright green on black, 92;40;0 as the defaults.
  void Sgr(const std::vector<int>& params) {
    lastSgr = params;
    for (int p : params) {
      sgrParams.push_back(p);
      if (p == 0 || p == -1) {
        fg_ = bg_ = -1;
        bright_ = false;
      } else if (p == 1) {
        boldSent = true;
        bright_ = true;
      } else if (p == 22) {
        bright_ = false;
      } else if (p >= 30 && p <= 37) {
        // The bold state is left alone here. After 92 a bare 31 shows as 1 + 8 = 9 and not as 1,
        // so a renderer that forgets the reset on the way from bright to dark is caught.
        fg_ = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg_ = p - 90;
        bright_ = true;
      } else if (p >= 40 && p <= 47) {
        bg_ = p - 40;
      } else {
        // Codes that set default colours (39, 49) or bright backgrounds (100 to 107) end here too
        // and fail Shows.
        unknown.push_back("SGR " + std::to_string(p));
      }
    }
  }

  bool bce_;
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Glyph> cells_;
  // Set while the cursor waits in the last column after a character was printed there; a cursor
  // move or a resize clears it.
  bool pendingWrap_ = false;
  int fg_ = -1;
  int bg_ = -1;
  bool bright_ = false;
};

// ANSI colour numbers of the PC palette's first eight.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the emulator should hold for a grid cell. With attr 0x1E the foreground is 14, giving
// kAnsi[6] + 8 = 11, and the background is 1, giving kAnsi[1] = 4. The top bit of attr is masked
// out, and with no colours both stay at the terminal's default.
FakeTerminal::Glyph Expected(const Cell& cell, const TerminalCapabilities& caps) {
  const char32_t ch = caps.utf8 ? UnicodeOf(cell.ch) : static_cast<char32_t>(AsciiApproximation(cell.ch));
  if (caps.colours == 0) return {ch, -1, -1};
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  return {ch, kAnsi[fg & 7] + (fg & 8), kAnsi[bg]};
}

// The terminal shows the grid's first `shownRows` rows at the top left,
// black blanks everywhere else, and the cursor as the grid has it.
::testing::AssertionResult Shows(const FakeTerminal& term, const CellScreen& screen, const TerminalCapabilities& caps,
                                 int shownRows) {
  const FakeTerminal::Glyph blank = Expected(Cell{' ', 0}, caps);
  for (int r = 1; r <= term.Rows(); ++r) {
    for (int c = 1; c <= term.Cols(); ++c) {
      const bool inGrid = r <= shownRows && c <= kScreenColumns;
      const FakeTerminal::Glyph want = inGrid ? Expected(screen.At(r, c), caps) : blank;
      const FakeTerminal::Glyph& got = term.At(r, c);
      // The foreground of a blank cannot be seen, so the renderer may leave any there; the
      // background always has to match.
      if (got.ch != want.ch || got.bg != want.bg || (want.ch != U' ' && got.fg != want.fg)) {
        return ::testing::AssertionFailure()
               << "row " << r << " col " << c << ": U+" << std::hex << static_cast<std::uint32_t>(got.ch) << std::dec
               << " fg " << got.fg << " bg " << got.bg << ", want U+" << std::hex << static_cast<std::uint32_t>(want.ch)
               << std::dec << " fg " << want.fg << " bg " << want.bg;
      }
    }
  }
  if (term.scrolled) return ::testing::AssertionFailure() << "the terminal scrolled";
  // Only a terminal with fewer than 16 colours may get bold, where it stands for the bright half.
  if (term.boldSent && caps.colours >= 16) return ::testing::AssertionFailure() << "bold was sent";
  if (!term.unknown.empty()) return ::testing::AssertionFailure() << "unexpected sequence " << term.unknown[0];
  if (term.cursorVisible != screen.CursorVisible()) return ::testing::AssertionFailure() << "cursor visibility";
  // The grid's cursor can stand past the last column: five characters from column 76 leave it at
  // 81, and the terminal shows it at 80. The row is limited to the rows shown in the same way. A
  // hidden cursor may be anywhere.
  if (screen.CursorVisible() &&
      (term.row != std::min(screen.Row(), shownRows) || term.col != std::min(screen.Column(), kScreenColumns))) {
    return ::testing::AssertionFailure() << "cursor at " << term.row << "," << term.col;
  }
  return ::testing::AssertionSuccess();
}

// A display started on a fake terminal of the given size.
struct Rig {
  // The writer uses term and writes, which are declared before display, so they exist before it
  // and outlive it. Start already paints, so writes holds an entry before the first Present.
  Rig(int rows, int cols, TerminalCapabilities c = {})
      : caps(c),
        term(rows, cols, c.backColourErase),
        display(
            [this](std::string_view bytes) {
              writes.emplace_back(bytes);
              term.Feed(bytes);
            },
            c) {
    display.Start(rows, cols);
  }
  // What one Present wrote; empty when it wrote nothing.
  std::string Present(const CellScreen& screen) {
    // Counting the writes before and after tells a frame that wrote nothing from one that did,
    // since writes.back() alone would return an older frame.
    const std::size_t before = writes.size();
    display.Present(screen);
    EXPECT_LE(writes.size(), before + 1) << "one write per frame";
    return writes.size() > before ? writes.back() : std::string();
  }

  TerminalCapabilities caps;
  FakeTerminal term;
  std::vector<std::string> writes;
  TerminalDisplay display;
};

// A grid with something for each way a cell can go wrong: bright and dark colours, a coloured
// background, characters outside ASCII and a filled last cell.
CellScreen SampleScreen() {
  CellScreen s;
  s.SetColour(15, 0);
  s.MoveCursor(1, 25);
  s.PutChars("MeriVand");
  s.SetColour(2, 0);
  s.MoveCursor(3, 1);
  // Includes 0x01 and 0x7F, which have glyphs of their own in code page 437 and must never reach
  // the terminal as control bytes.
  s.PutChars("\xC9\xCD\xCD\xBB \x01\x7F\xFE\xB0");
  s.SetColour(10, 0);
  s.MoveCursor(22, 1);
  s.PutChars("F1 F3 F5 F9 F11");
  s.SetColour(14, 1);
  s.MoveCursor(10, 40);
  // The length is given because the literal would otherwise end at the zero byte, and character 0
  // has to be covered too.
  s.PutChars(std::string_view("a\0b", 3));
  s.SetColour(7, 0);
  s.MoveCursor(25, 71);
  s.PutChars("0123456789");  // up to the terminal's last cell
  return s;
}

TerminalCapabilities Caps(int colours, bool utf8 = true, bool bce = true, Style style = Style::Decscusr) {
  TerminalCapabilities caps;
  caps.colours = colours;
  caps.cursorStyle = style;
  caps.utf8 = utf8;
  caps.backColourErase = bce;
  return caps;
}

// Covers each colour depth, a terminal without UTF-8 and one whose erase does not use the current
// background.
const TerminalCapabilities kCapsCases[] = {Caps(16), Caps(256), Caps(8), Caps(0, false), Caps(16, true, false)};

TEST(TerminalDisplay, StartPaintsTheWholeTerminalBlack) {
  for (const TerminalCapabilities& caps : kCapsCases) {
    Rig rig(30, 100, caps);
    EXPECT_EQ(rig.writes.size(), 1u);
    // With 0 rows shown no cell belongs to the grid, so every one has to be a black blank.
    EXPECT_TRUE(Shows(rig.term, CellScreen(), caps, 0))
        << "colours " << caps.colours << " bce " << caps.backColourErase;
  }
}

TEST(TerminalDisplay, FirstFrameShowsEveryCell) {
  struct Case {
    int rows, cols;
    TerminalCapabilities caps;
  };
  // The taller and wider terminal is tried with and without bce, because the cells around the grid
  // are painted differently there; the plain 25 x 80 size then goes through all the capabilities.
  std::vector<Case> cases{{30, 100, Caps(16)}, {30, 100, Caps(16, true, false)}};
  for (const TerminalCapabilities& caps : kCapsCases) cases.push_back({25, 80, caps});
  for (const Case& c : cases) {
    Rig rig(c.rows, c.cols, c.caps);
    EXPECT_FALSE(rig.Present(SampleScreen()).empty());
    EXPECT_TRUE(Shows(rig.term, SampleScreen(), c.caps, kScreenRows))
        << c.rows << "x" << c.cols << " colours " << c.caps.colours << " utf8 " << c.caps.utf8 << " bce "
        << c.caps.backColourErase;
  }
}

TEST(TerminalDisplay, UnchangedScreenWritesNothing) {
  Rig rig(25, 80);
  CellScreen screen = SampleScreen();
  rig.Present(screen);
  EXPECT_EQ(rig.Present(screen), "");
  // Writing what a cell already holds is no change either.
  screen.SetColour(15, 0);
  screen.MoveCursor(1, 25);
  screen.PutChars("Meri");
  // The same characters in the same colour were written again, so the comparison has to be by
  // content and not by which cells were touched.
  EXPECT_EQ(rig.Present(screen), "");
  screen.ShowCursor(CursorShape::Underline);
  rig.Present(screen);
  EXPECT_EQ(rig.Present(screen), "");

  // A blank's foreground does not show: a screen cleared in green is what Start painted.
  Rig fresh(25, 80);
  CellScreen cleared;
  cleared.SetColour(2, 0);
  cleared.Clear();
  EXPECT_EQ(fresh.Present(cleared), "");
}

TEST(TerminalDisplay, ClockTickSendsOnlyTheChangedCharacters) {
  Rig rig(25, 80);
  CellScreen screen;
  screen.SetColour(15, 0);
  screen.MoveCursor(1, 1);
  screen.PutChars("MeriVand");
  screen.MoveCursor(1, 73);
  screen.PutChars("12:59:59");
  rig.Present(screen);

  // Unchanged ':' between changed digits are cheaper to rewrite than to jump over.
  screen.MoveCursor(1, 73);
  screen.PutChars("13:00:00");
  // Column 73 keeps its '1', so the output starts at 74. Jumping over the ':' in column 75 would
  // take the seven bytes of "\x1b[1;76H" against one byte for the character itself. No colour is
  // sent, as it has not changed since the last frame.
  EXPECT_EQ(rig.Present(screen), "\x1b[1;74H3:00:00");
  screen.MoveCursor(1, 73);
  screen.PutChars("13:00:01");
  EXPECT_EQ(rig.Present(screen), "\x1b[1;80H1");
  // Far apart, a cursor position is the cheaper way.
  screen.MoveCursor(1, 1);
  screen.PutChars("X");
  screen.MoveCursor(1, 80);
  screen.PutChars("2");
  EXPECT_EQ(rig.Present(screen), "\x1b[1;1HX\x1b[1;80H2");
  EXPECT_TRUE(Shows(rig.term, screen, rig.caps, kScreenRows));
}

// Many random frames, each checked cell by cell: catches stale cells, wrong
// colours kept across a skipped stretch, and lost cursor positions.
TEST(TerminalDisplay, RandomEditsKeepTheTerminalInStep) {
  // The explicit length keeps the zero byte and what follows it in the pool; the index drawn below
  // runs from 0 to 18 to match.
  const std::string pool("  AZaz09:.\0\x01\x7F\xB3\xC4\xDB\xFE\xFF", 19);
  for (const TerminalCapabilities& caps : kCapsCases) {
    Rig rig(25, 80, caps);
    CellScreen screen;
    // The fixed seed makes a failing frame come up again on the next run.
    std::mt19937 random(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int frame = 0; frame < 300; ++frame) {
      for (int edit = pick(1, 6); edit > 0; --edit) {
        // About three edits in four have a black background, so coloured ones often stand beside
        // black cells and the colour has to change in mid-row.
        screen.SetColour(pick(0, 15), pick(0, 3) == 0 ? pick(0, 15) : 0);
        screen.MoveCursor(pick(1, 25), pick(1, 80));
        std::string text;
        for (int n = pick(1, 12); n > 0; --n) text += pool[static_cast<std::size_t>(pick(0, 18))];
        screen.PutChars(text);
      }
      if (pick(0, 2) == 0) screen.HideCursor();
      if (pick(0, 2) == 0) screen.ShowCursor(pick(0, 1) ? CursorShape::Underline : CursorShape::HalfBlock);
      rig.Present(screen);
      // Stops at the first bad frame, since the frames after it build on the same wrong state.
      ASSERT_TRUE(Shows(rig.term, screen, caps, kScreenRows)) << "frame " << frame << " colours " << caps.colours;
    }
  }
}

TEST(TerminalDisplay, RequestRedrawRepaintsEverything) {
  Rig rig(25, 80);
  CellScreen screen = SampleScreen();
  screen.ShowCursor(CursorShape::HalfBlock);
  rig.Present(screen);
  // Another program used the terminal meanwhile.
  rig.term.Feed("\x1b[0m\x1b[2J\x1b[3;3Hjunk\x1b[0 q");
  rig.display.RequestRedraw();
  rig.Present(screen);
  EXPECT_TRUE(Shows(rig.term, screen, rig.caps, kScreenRows));
  EXPECT_EQ(rig.term.decscusr, 1);
}

TEST(TerminalDisplay, BeepRingsTheBell) {
  Rig rig(25, 80);
  rig.display.Beep();
  EXPECT_EQ(rig.writes.back(), "\a");
}

TEST(TerminalDisplay, NonUtf8TerminalGetsOnlyAscii) {
  Rig rig(25, 80, Caps(16, false));
  rig.Present(SampleScreen());
  // Goes through all the writes, the one made by Start included.
  for (const std::string& w : rig.writes) {
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  }
}

// What the program changed goes back as the terminal had it, and nothing
// else is sent: no cursor shape where none was shown.
TEST(TerminalDisplay, RestoreSequenceHandsTheTerminalBack) {
  struct Case {
    const char* name;
    Style style;
    bool lineInput;  // a cursor shape was shown
    // Changes the capabilities before the Rig is built, so the display starts with them.
    std::function<void(TerminalCapabilities&)> set;
    std::string_view hand;  // between the colour reset and the cursor's place
  };
  const auto none = [](TerminalCapabilities&) {};
  const Case cases[] = {
      {"no shape shown", Style::Decscusr, false, none, ""},
      {"the shape reported at start", Style::Decscusr, true, [](auto& c) { c.shapeAtStart = 4; }, "\x1b[4 q"},
      {"reported, never changed", Style::Decscusr, false, [](auto& c) { c.shapeAtStart = 4; }, ""},
      {"not reported: the default", Style::Decscusr, true, none, "\x1b[0 q"},
      {"not reported: its own guessed", Style::Decscusr, true, [](auto& c) { c.ownShapeGuess = 2; }, "\x1b[2 q"},
      {"the Linux console", Style::LinuxConsole, true, none, "\x1b[?0c"},
      {"the Linux console, no shape shown", Style::LinuxConsole, false, none, ""},
      {"no cursor style", Style::None, true, none, ""},
      {"keypad back to local", Style::None, false,
       [](auto& c) {
         c.keypadTransmit = "\x1b[?1h\x1b=";
         c.keypadLocal = "\x1b[?1l\x1b>";
       },
       "\x1b[?1l\x1b>"},
      // Not reported: a grey that shows on light and dark, then the reset that most obey.
      {"cursor colour reset", Style::None, false, [](auto& c) { c.whiteCursor = true; },
       "\x1b]12;rgb:80/80/80\a\x1b]112\a"},
      {"cursor colour as reported", Style::None, false,
       [](auto& c) {
         c.whiteCursor = true;
         c.cursorColourAtStart = "rgb:0000/0000/0000";
       },
       "\x1b]12;rgb:0000/0000/0000\a"},
  };
  for (const Case& c : cases) {
    CellScreen screen;
    screen.MoveCursor(5, 76);
    screen.PutChars("abcde");  // past the end of row 5
    TerminalCapabilities caps = Caps(16, true, true, c.style);
    c.set(caps);
    Rig rig(25, 80, caps);
    // The shape is shown and then hidden again, so it has been sent to the terminal although the
    // cursor is off by the time of the restore.
    if (c.lineInput) {
      screen.ShowCursor(CursorShape::Underline);
      rig.Present(screen);
      screen.HideCursor();
      rig.Present(screen);
    }
    // Pastes go back to unmarked right after the keypad.
    std::string hand(c.hand);
    // The keypad string "\x1b[?1l\x1b>" is 7 bytes long, so the paste switch goes in at 7 after
    // it, or at 0 when the case has no keypad.
    hand.insert(hand.starts_with("\x1b[?1l\x1b>") ? 7 : 0, kPasteOff);
    // Row 5 holds the last text, so the shell's cursor goes to the start of row 6.
    EXPECT_EQ(rig.display.RestoreSequence(screen), "\x1b[0m" + hand + "\x1b[6;1H\x1b[?25h") << c.name;
  }
}

// The keypad transmits, pastes come marked and the cursor shows on black
// from the start, and again after every full repaint (a continue after a stop).
TEST(TerminalDisplay, RepaintTakesTheKeypadAndTheCursorColour) {
  TerminalCapabilities caps = Caps(16);
  caps.keypadTransmit = "<smkx>";
  caps.whiteCursor = true;
  std::string sent;
  // Collects the bytes directly instead of using a Rig, because the emulator does not know the
  // cursor colour sequence and would print its text into the cells.
  TerminalDisplay display([&](std::string_view bytes) { sent += bytes; }, caps);
  display.Start(25, 80);
  EXPECT_TRUE(sent.starts_with("<smkx>\x1b[?2004h\x1b]12;white\a")) << sent;
  sent.clear();
  display.RequestRedraw();
  display.Present(CellScreen());
  EXPECT_TRUE(sent.starts_with("<smkx>\x1b[?2004h\x1b]12;white\a")) << sent;
}

// A beep from the keyboard thread never waits for the screen: while a frame
// is being written (to a terminal that is not read, say) it goes out after
// that frame; otherwise by the write that never waits. A hang here is the fault.
TEST(TerminalDisplay, ABeepNeverWaitsForAFrameBeingWritten) {
  std::mutex gate;
  // Held from before the frame starts, so the writer below blocks in the middle of its write for
  // as long as the test wants.
  std::unique_lock held(gate);
  std::atomic<bool> writing{false};
  std::string sent;
  std::string sentIfRoom;
  TerminalDisplay display(
      [&](std::string_view bytes) {
        // Set before the gate is tried, so once the loop below sees it the frame thread is known
        // to be inside the write.
        writing.store(true);
        const std::lock_guard wait(gate);
        sent += bytes;
      },
      Caps(16), [&](std::string_view bytes) { sentIfRoom += bytes; });
  std::thread frame([&] { display.Start(25, 80); });
  while (!writing.load()) std::this_thread::yield();
  // The join returns only if Beep does, although the frame is still blocked at this point.
  std::thread([&] { display.Beep(); }).join();
  // The frame is under way, so the bell must not have gone out through the other writer, where it
  // could land in the middle of a sequence.
  EXPECT_EQ(sentIfRoom, "");
  held.unlock();
  frame.join();
  // The join before this makes sent readable here without the gate. The bell has come out last,
  // after the whole frame.
  EXPECT_TRUE(sent.ends_with("\a")) << testing::Escaped(sent);
  sent.clear();
  // With no frame being written the bell takes the display's other writer, and the ordinary one
  // stays unused.
  display.Beep();
  EXPECT_EQ(sent, "");
  EXPECT_EQ(sentIfRoom, "\a");
}

// The shell's next line must not overwrite what the program leaves.
TEST(TerminalDisplay, RestoreSequencePutsTheShellBelowTheScreen) {
  struct Case {
    const char* name;
    int textRow;    // a row with text, 0 for none
    int cursorRow;  // where the grid's cursor stands
    int terminalRows;
    std::string_view place;
  };
  // The shell gets the row below the last text or the cursor's row, whichever is lower: text on 6
  // and the cursor on 8 give 8, text on 22 and the cursor on 4 give 23. If that row lies below the
  // terminal's last one, a line feed on the last row makes room.
  const Case cases[] = {
      {"an empty screen: cleared in the terminal's colours", 0, 1, 25, "\x1b[2J\x1b[1;1H"},
      {"the cursor below the text: there", 6, 8, 25, "\x1b[8;1H"},
      {"the cursor above the text: below the text", 22, 4, 25, "\x1b[23;1H"},
      {"text on the last row: the terminal scrolls", 25, 3, 25, "\x1b[25;1H\r\n"},
      {"a taller terminal has room below", 25, 3, 40, "\x1b[26;1H"},
  };
  for (const Case& c : cases) {
    CellScreen screen;
    if (c.textRow > 0) {
      screen.MoveCursor(c.textRow, 10);
      screen.PutChars("text");
    }
    screen.MoveCursor(c.cursorRow, 1);
    // Style::None keeps cursor shapes out of the expected string. No frame is presented, so the
    // place comes from the grid that is handed in.
    Rig rig(c.terminalRows, 80, Caps(16, true, true, Style::None));
    EXPECT_EQ(rig.display.RestoreSequence(screen),
              std::string("\x1b[0m") + kPasteOff + std::string(c.place) + "\x1b[?25h")
        << c.name;
  }
}

TEST(TerminalDisplayColour, ForegroundsMapToAnsiOrder) {
  struct Case {
    // pc is the grid's colour, sgr the code expected with 16 colours, and shown what the emulator
    // then holds: 6 goes out as 33 and shows as 3, 14 goes out as 93 and shows as 11.
    int pc, sgr, shown;  // with 16 colours
  };
  const Case cases[] = {{0, 30, 0},  {1, 34, 4},   {2, 32, 2},   {3, 36, 6},  {4, 31, 1},   {5, 35, 5},
                        {6, 33, 3},  {7, 37, 7},   {8, 90, 8},   {9, 94, 12}, {10, 92, 10}, {11, 96, 14},
                        {12, 91, 9}, {13, 95, 13}, {14, 93, 11}, {15, 97, 15}};
  for (int colours : {16, 8}) {
    Rig rig(25, 80, Caps(colours));
    CellScreen screen;
    // Up and down again, so that every bright-to-dark step is taken.
    std::vector<Case> order(std::begin(cases), std::end(cases));
    // Colour 15 now comes twice in a row in the middle. Its second frame changes nothing, and
    // lastSgr still holds the codes of the first.
    order.insert(order.end(), std::rbegin(cases), std::rend(cases));
    for (const Case& c : order) {
      screen.SetColour(c.pc, 0);
      screen.MoveCursor(1, 1);
      screen.PutChars("X");
      rig.Present(screen);
      // Eight colours: the bright half as bold with the base colour.
      const int sgr = colours == 16 || c.sgr < 90 ? c.sgr : c.sgr - 60;
      EXPECT_NE(std::find(rig.term.lastSgr.begin(), rig.term.lastSgr.end(), sgr), rig.term.lastSgr.end())
          << "colours " << colours << " pc " << c.pc;
      // Catches bold left over from the step before, which the code alone would not show.
      EXPECT_EQ(rig.term.At(1, 1).fg, c.shown) << "colours " << colours << " pc " << c.pc;
    }
    EXPECT_EQ(rig.term.boldSent, colours == 8);
  }
}

TEST(TerminalDisplayColour, BackgroundsAreExplicit) {
  Rig rig(25, 80);
  CellScreen screen;
  for (int bg = 0; bg < 16; ++bg) {
    screen.SetColour(7, bg);
    screen.MoveCursor(1, 1);
    screen.PutChars("X");
    rig.Present(screen);
    // A background of 12 is therefore shown like 4, as kAnsi[4] = 1.
    EXPECT_EQ(rig.term.At(1, 1).bg, kAnsi[bg & 7]) << "bg " << bg;  // the high bit blinks, which is not shown
  }
  // The first frame's blanks are black on their own, not in the terminal's default colour.
  EXPECT_NE(std::find(rig.term.sgrParams.begin(), rig.term.sgrParams.end(), 40), rig.term.sgrParams.end());
}

TEST(TerminalDisplayColour, NoColourSendsOnlyResets) {
  Rig rig(25, 80, Caps(0));
  rig.Present(SampleScreen());
  // An SGR without parameters passes too, because the emulator records it as 0.
  EXPECT_TRUE(std::all_of(rig.term.sgrParams.begin(), rig.term.sgrParams.end(), [](int p) { return p == 0; }));
  EXPECT_TRUE(Shows(rig.term, SampleScreen(), rig.caps, kScreenRows));
}

TEST(TerminalDisplayCursor, ShapeFollowsTheTerminalsStyle) {
  // An expected -1 means that the sequence must never have been sent, so each style is also
  // checked for staying out of the other's way.
  struct Case {
    Style style;
    CursorShape shape;
    int decscusr, linuxShape;
  };
  const Case cases[] = {
      {Style::Decscusr, CursorShape::Underline, 3, -1},     {Style::Decscusr, CursorShape::HalfBlock, 1, -1},
      {Style::LinuxConsole, CursorShape::Underline, -1, 2}, {Style::LinuxConsole, CursorShape::HalfBlock, -1, 4},
      {Style::None, CursorShape::Underline, -1, -1},        {Style::None, CursorShape::HalfBlock, -1, -1},
  };
  for (const Case& c : cases) {
    Rig rig(25, 80, Caps(16, true, true, c.style));
    CellScreen screen;
    screen.MoveCursor(5, 76);
    screen.PutChars("abcde");  // past the end: shown in column 80
    screen.ShowCursor(c.shape);
    rig.Present(screen);
    EXPECT_TRUE(Shows(rig.term, screen, rig.caps, kScreenRows));
    EXPECT_EQ(rig.term.decscusr, c.decscusr);
    EXPECT_EQ(rig.term.linuxCursor, c.linuxShape);
    // The cursor's column lies past the edge, and a position that is limited anew for each frame
    // must not count as a move.
    EXPECT_EQ(rig.Present(screen), "");
    screen.HideCursor();
    EXPECT_EQ(rig.Present(screen), "\x1b[?25l");
  }
}

TEST(TerminalDisplayCursor, ShapeIsSentOnlyWhenItChanges) {
  Rig rig(25, 80);
  CellScreen screen;
  screen.ShowCursor(CursorShape::Underline);
  rig.Present(screen);
  screen.ShowCursor(CursorShape::HalfBlock);
  // The cursor is already visible and in place, so only the shape goes out.
  EXPECT_EQ(rig.Present(screen), "\x1b[1 q");
  screen.HideCursor();
  rig.Present(screen);
  screen.ShowCursor(CursorShape::HalfBlock);
  // The shape outlives the hiding, so showing the same one again needs no style sequence.
  EXPECT_EQ(rig.Present(screen), "\x1b[?25h");
}

TEST(TerminalDisplaySize, TwentyFourRowsShowTheFirstTwentyFour) {
  Rig rig(24, 80);
  CellScreen screen = SampleScreen();
  screen.MoveCursor(25, 3);
  screen.ShowCursor(CursorShape::Underline);
  rig.Present(screen);
  // The grid's cursor is in row 25, which is not shown, so Shows expects it in row 24, still in
  // column 3.
  EXPECT_TRUE(Shows(rig.term, screen, rig.caps, kScreenRows - 1));
}

TEST(TerminalDisplaySize, SmallWindowShowsANoticeUntilEnlarged) {
  struct Case {
    int rows, cols;
    std::string_view notice;
  };
  // One dimension too small is enough for the notice, as 25 x 79 and 23 x 100 show. The long text
  // has 36 characters and the short one 18; at 5 columns even the bare size is cut.
  const Case cases[] = {
      {20, 60, "Please enlarge the window to 80 x 25"},
      {25, 79, "Please enlarge the window to 80 x 25"},
      {23, 100, "Please enlarge the window to 80 x 25"},
      {10, 20, "Enlarge to 80 x 25"},
      {3, 5, "80 x "},
  };
  CellScreen screen = SampleScreen();
  screen.ShowCursor(CursorShape::Underline);
  for (const Case& c : cases) {
    Rig rig(c.rows, c.cols);
    // Start already painted the notice when the Rig was built, so the first frame has nothing to
    // add.
    EXPECT_EQ(rig.Present(screen), "") << c.rows << "x" << c.cols;
    // The notice is centred, rounding up or left: 20 rows give (20 + 1) / 2 = row 10, and 60
    // columns leave (60 - 36) / 2 = 12 blanks before it.
    const int noticeRow = (c.rows + 1) / 2;
    const auto left = static_cast<std::size_t>(c.cols - static_cast<int>(c.notice.size())) / 2;
    for (int r = 1; r <= c.rows; ++r) {
      std::string want(static_cast<std::size_t>(c.cols), ' ');
      if (r == noticeRow) want.replace(left, c.notice.size(), c.notice);
      EXPECT_EQ(rig.term.RowText(r), want) << c.rows << "x" << c.cols << " row " << r;
    }
    EXPECT_FALSE(rig.term.cursorVisible);

    // The emulator goes first and forgets all its cells, so the frame that follows must repaint
    // the whole grid over the notice.
    rig.term.Resize(25, 80);
    rig.display.Resize(25, 80);
    rig.Present(screen);
    EXPECT_TRUE(Shows(rig.term, screen, rig.caps, kScreenRows)) << c.rows << "x" << c.cols;
  }
}

TEST(TerminalDisplaySize, GrowingKeepsTheSurroundingsBlack) {
  Rig rig(25, 80);
  rig.Present(SampleScreen());
  // Every cell is unpainted after this, so the check fails unless the columns beyond 80 and the
  // rows beyond 25 are painted along with the grid.
  rig.term.Resize(30, 100);
  rig.display.Resize(30, 100);
  rig.Present(SampleScreen());
  EXPECT_TRUE(Shows(rig.term, SampleScreen(), rig.caps, kScreenRows));
}

// Some rows chain two calls, which also shows that the pieces come out in the order of the calls.
TEST(AnsiWriter, WritesTheSequences) {
  struct Case {
    std::function<void(AnsiWriter&)> write;
    std::string_view expected;
  };
  const Case cases[] = {
      {[](AnsiWriter& w) { w.MoveTo(25, 80); }, "\x1b[25;80H"},
      {[](AnsiWriter& w) {
         w.Sgr({0, 92, 40});
       },
       "\x1b[0;92;40m"},
      {[](AnsiWriter& w) { w.Sgr({}); }, "\x1b[m"},
      {[](AnsiWriter& w) { w.EraseScreen(); }, "\x1b[2J"},
      {[](AnsiWriter& w) { w.ShowCursor(true).ShowCursor(false); }, "\x1b[?25h\x1b[?25l"},
      {[](AnsiWriter& w) { w.CursorStyle(3); }, "\x1b[3 q"},
      {[](AnsiWriter& w) { w.LinuxCursor(4); }, "\x1b[?4c"},
      {[](AnsiWriter& w) { w.CursorColour("white").ResetCursorColour(); }, "\x1b]12;white\a\x1b]112\a"},
      {[](AnsiWriter& w) { w.Text("ab").Bell(); }, "ab\a"},
  };
  for (const Case& c : cases) {
    // The writer is given a string that already holds text, which has to survive in front of the
    // sequence.
    std::string out = "x";  // appends, never replaces
    AnsiWriter w(out);
    c.write(w);
    EXPECT_EQ(out, "x" + std::string(c.expected));
  }
}

}  // namespace
}  // namespace merivand
