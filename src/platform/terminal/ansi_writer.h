// A tiny ECMA-48 writer: the few control sequences the terminal renderer
// needs, appended to a string so that a whole frame leaves in one write.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace merivand {

class AnsiWriter {
 public:
  explicit AnsiWriter(std::string& out) : out_(out) {}

  // CUP; rows and columns count from 1.
  AnsiWriter& MoveTo(int row, int col);
  // SGR with the given parameters; none gives "CSI m", a reset.
  AnsiWriter& Sgr(std::span<const int> params);
  AnsiWriter& Sgr(std::initializer_list<int> params) { return Sgr(std::span(params.begin(), params.size())); }
  // ED 2: the whole screen, in the current background where the terminal erases with it.
  AnsiWriter& EraseScreen();
  // DECTCEM.
  AnsiWriter& ShowCursor(bool visible);
  // DECSCUSR "CSI n SP q": 0 the terminal's default, 1/2 block, 3/4 underline, 5/6 bar (odd ones blink).
  AnsiWriter& CursorStyle(int n);
  // The Linux console's "CSI ? n c": 0 default, 1 invisible, 2 underline, 4 lower half, 6 block.
  AnsiWriter& LinuxCursor(int n);
  // OSC 12: the cursor's colour, by name or as "rgb:rr/gg/bb"; OSC 112 resets it.
  AnsiWriter& CursorColour(std::string_view colour);
  AnsiWriter& ResetCursorColour();
  AnsiWriter& Bell();
  // "CSI ? 2004 h/l": the terminal marks pasted text (CSI 200~ ... CSI 201~).
  AnsiWriter& BracketedPaste(bool on);
  AnsiWriter& Text(std::string_view text);

 private:
  void Number(int n);

  std::string& out_;
};

}  // namespace merivand
