// The operations the screens and handlers call: console, keyboard, clock,
// files and printer; the console's machinery behind every screen.
//
// One way in for a screen: every step is one call of Runtime.
// - An operation of its own is a step: it starts with the event check, so a
//   pending function key is taken at the boundary before it.
// - A step of several operations that no handler may split (one framed
//   printer line, the save of the form, the saved values read back) is
//   BeginStep() and then the parts Runtime hands out: Screen(), Files(),
//   Printer(), Machine().
// - Work that may take no handler at all (inside a printer output, a line
//   beside a message, the clock kept going during a question) uses the parts
//   and the operations that say "below the steps".
// A screen never takes a part to do what an operation here does.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "console/printer_channel.h"
#include "contracts/cell_screen.h"
#include "contracts/platform.h"
#include "contracts/run_time_error.h"
#include "form/storage/file_channels.h"

namespace merivand {

// Ctrl+C typed into a line input: the program ends with the break report.
// Caught only by the top-level driver.
struct BreakRequest {};

// What runs before every step: the function-key event check. When nothing
// has happened it costs one test of the flag, inline in every step; the
// collection and the taking of a handler run only after something set it.
class StepGate {
 public:
  virtual ~StepGate() = default;
  // Inline in every step whatever the build optimises for: it is the
  // program's hottest path.
  [[gnu::always_inline]] void CheckEvents() {
    if (eventCheckNeeded_.load()) CheckPending();
  }
  // Collects presses into the queue without taking a handler (line input).
  virtual void CollectEvents() = 0;
  // An event is waiting to be taken (or the program to end).
  bool EventWaiting() const { return eventCheckNeeded_.load(); }

 protected:
  virtual void CheckPending() = 0;
  // Set by the interception and by every operation that can make an event ready.
  std::atomic<bool> eventCheckNeeded_{false};
};

class Runtime {
 public:
  using Where = std::source_location;

  explicit Runtime(Platform& platform);
  void SetGate(StepGate* gate) { gate_ = gate; }

  // Console.
  void ClearScreen();
  void SetColour(int fg, int bg);
  void MoveCursor(int row, int col, const Where& where = Where::current());
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void TabToColumn(int column);
  int CursorRow();
  // The key bar just drawn on `row` answers the mouse: a click on one of its
  // labels is a press of that key. Part of drawing the bar, not a step.
  void OfferKeyBarToMouse(int row) { screen_.OfferKeyBar(row); }

  // Keyboard.
  std::string ReadKey();
  // `recall`: the value Up brings back (none when empty).
  std::string ReadLine(std::string_view prompt, std::string_view recall = {});

  // Clock.
  std::string DateText();
  std::string TimeText();
  double SecondsSinceMidnight();
  // A secret asked on a row of its own, over what the row shows: the row
  // blanked, the prompt from `column`, then the typing shown as "*", at most
  // `limit` characters, with the line editor's keys; afterwards the row, the
  // cursor, the colour and the key bar as they were, shown at once.
  struct SecretQuestion {
    int row = 0;
    int column = 1;
    std::string_view prompt;
    std::uint8_t promptColour = kDefaultAttribute;
    std::uint8_t typingColour = kDefaultAttribute;
    std::size_t limit = 0;
  };
  // Below the steps: it takes no handler and throws nothing, so that it can
  // run inside a printer output. Enter gives the text; Esc, Ctrl+C, a
  // function-key event or the stop give nothing (an event is then taken at
  // the end of the printer output, before its error). `eachPass` runs before
  // every wait and says how long the wait may last (negative: until a key).
  std::optional<std::string> AskSecret(const SecretQuestion& question, const std::function<double()>& eachPass);
  // A function-key event ended a wait of the printer: it is taken at the end
  // of the printer output, before its error, as after a question.
  void PrinterWaitEndedByEvent() { printerInterrupted_ = true; }
  // The event that ended a question or a wait of the printer is taken now,
  // before the printer's error goes to its handler.
  void TakePrinterInterruption() {
    if (std::exchange(printerInterrupted_, false)) Step();
  }
  // The time of day as TimeText gives it, below the steps.
  std::string TimeOfDayText();

  // Seconds on the steady clock, for the polling loops that measure a wait.
  double ElapsedSeconds() {
    Step();
    return MonotonicSeconds();
  }
  void Pause(double seconds);

  // The jump that closes a pass of a polling loop: the event check, then a
  // wait (never a busy loop) until a key is waiting, a key is pressed, or
  // `seconds` have passed (negative: until a key).
  void LoopJump(double seconds);

  // Files and printer.
  void OpenForReading(std::string_view name, int channel, const Where& where = Where::current());
  void OpenForWriting(std::string_view name, int channel, const Where& where = Where::current());
  void CloseAllFiles(const Where& where = Where::current()) {
    Step();
    CloseEverything(where);
  }
  std::string ReadFileLine(int channel, const Where& where = Where::current());
  // The same in pieces of at most `limit` bytes; true once the line has ended.
  bool ReadFileLinePart(int channel, std::string& piece, std::size_t limit, const Where& where = Where::current());
  // The head of the next line, at most `limit` bytes, the rest dropped; true
  // when the line was no longer than its head.
  bool ReadFileLineHead(int channel, std::string& head, std::size_t limit, const Where& where = Where::current());
  bool EndOfData(int channel, const Where& where = Where::current());
  void PrinterText(std::string_view text, const Where& where = Where::current());
  void PrinterLine(std::string_view text, const Where& where = Where::current());
  void PrinterTab(int column, const Where& where = Where::current());
  // The printer draws pages itself (a PDF): a card is handed to it whole.
  bool PrinterTakesDrawing();
  void PrinterDraw(const DrawnPage& page, const Where& where = Where::current());

  // The event check of a step made of several operations below the steps
  // (a framed printer line, the whole form save).
  void BeginStep() { Step(); }

  // The parts, below the steps (see the rule above); the driver and the
  // reports use them too.
  CellScreen& Screen() { return screen_; }
  FileChannels& Files() { return files_; }
  PrinterChannel& Printer() { return printer_; }
  Platform& Machine() { return platform_; }
  // CloseAllFiles below the steps: the printer channel and every file.
  void CloseEverything(const Where& where = Where::current()) {
    printer_.Close();
    files_.CloseAll(where);
  }
  // The same on the way out, when a second error would add nothing.
  void CloseEverythingQuietly() {
    try {
      CloseEverything();
    } catch (const RunTimeError&) {
      // The program is restarting or ending already.
    }
  }
  // Shows the grid on the display (before every wait, and at the end).
  void Flush();
  // Seconds on the steady clock, for measuring waits: it runs on across
  // midnight and never steps with the time of day.
  double MonotonicSeconds();
  // Ends the program at once when a stop was asked for (signal, hang-up).
  void ThrowIfStopped();
  // Waits until any key is pressed (intercepted or not), or the stop.
  void WaitForAnyPress();

 private:
  // The typing of AskSecret, at the cursor.
  std::optional<std::string> ReadSecretLine(std::size_t limit, const std::function<double()>& eachPass);
  [[gnu::always_inline]] void Step() {
    if (gate_ != nullptr) gate_->CheckEvents();
  }
  // A printer wait cut short by a stop (a signal) ends the program, not in
  // a printer error.
  template <typename Output>
  void StoppedIfFailed(const Output& output) {
    try {
      output();
    } catch (const RunTimeError&) {
      ThrowIfStopped();
      TakePrinterInterruption();
      throw;
    }
  }

  Platform& platform_;
  CellScreen screen_;
  FileChannels files_;
  PrinterChannel printer_;
  StepGate* gate_ = nullptr;
  bool beepPending_ = false;
  bool printerInterrupted_ = false;
};

}  // namespace merivand
