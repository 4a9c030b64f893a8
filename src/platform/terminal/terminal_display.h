// Draws the cell screen on a real terminal: its own screen (not the alternate
// one), sending only the cells that changed since the last frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/cell_screen.h"
#include "contracts/display.h"
#include "platform/terminal/terminal_capabilities.h"

namespace merivand {

class TerminalDisplay final : public Display {
 public:
  using Writer = std::function<void(std::string_view)>;

  // Every byte goes to `write`; a frame is always one call. `writeIfRoom`
  // (a write that never waits, and may drop the bytes) takes the beeps that
  // come from other threads; without it they go to `write`.
  TerminalDisplay(Writer write, TerminalCapabilities caps, Writer writeIfRoom = {});

  // Paints the whole terminal black and hides the cursor.
  void Start(int rows, int cols);
  // Safe from any thread: the size is applied, with a full redraw, at the next Present.
  void Resize(int rows, int cols);
  void Present(const CellScreen& screen) override;
  // Safe from any thread, and never waits: while a frame is being written the
  // beep goes out after it, otherwise straight to `writeIfRoom`.
  void Beep() override;
  // Safe from any thread.
  void RequestRedraw() override;

  // The bytes that hand the terminal back: plain colours, the keypad, the
  // cursor's colour and shape as they were, the cursor shown at the grid's
  // cursor; an empty grid is cleared in the terminal's own colours. Kept
  // ready so that a signal handler can write() it.
  std::string RestoreSequence(const CellScreen& screen) const;
  // Moves on whenever something besides the grid changes what
  // RestoreSequence gives: the terminal's size, a cursor shape sent.
  std::uint64_t HandBackVersion() const { return handBackVersion_; }

  // Rows of the grid a terminal of that size has room for: 25, 24, or 0
  // (too small: a notice instead, and no key acts).
  static int RowsShown(int rows, int cols);

 private:
  int ShownRows() const { return RowsShown(rows_, cols_); }
  Cell Visible(Cell c) const;
  bool Blank(Cell c) const { return c.ch == ' '; }

  void Repaint(std::string& out);
  void DrawNotice(std::string& out);
  void DrawCells(const CellScreen& screen, std::string& out);
  void PlaceCursor(const CellScreen& screen, std::string& out);
  void SwitchMouse(const CellScreen& screen, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void SetAttribute(std::uint8_t attr, bool foregroundMatters, std::string& out);
  void Put(Cell c, std::string& out);
  void AppendGlyph(std::uint8_t ch, std::string& out) const;
  void Send(std::string_view bytes);

  Writer write_;
  Writer writeIfRoom_;
  TerminalCapabilities caps_;
  std::mutex writeMutex_;
  // A beep that came while a frame was being written.
  std::atomic<bool> bellPending_{false};
  std::atomic<bool> redraw_{false};
  // Bit 32 set: a size is waiting; rows in bits 16-31, columns in 0-15.
  std::atomic<std::uint64_t> pendingSize_{0};

  bool started_ = false;
  // The grid and its version last drawn.
  const CellScreen* lastScreen_ = nullptr;
  std::uint64_t lastVersion_ = 0;
  int rows_ = kScreenRows;
  int cols_ = kScreenColumns;
  // What the terminal shows, in the form Visible() gives.
  std::array<Cell, kScreenRows * kScreenColumns> shown_{};
  // The terminal's state as far as known: attribute -1, row 0 and nullopt mean unknown.
  int attr_ = -1;
  int row_ = 0;
  int col_ = 0;
  std::optional<bool> cursorShown_;
  std::optional<CursorShape> shapeShown_;
  // A cursor shape was sent: the way out gives the terminal's own back.
  bool shapeChanged_ = false;
  std::uint64_t handBackVersion_ = 0;
  std::optional<bool> mouseReporting_;
};

}  // namespace merivand
