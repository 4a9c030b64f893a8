/*
 * Turns each request of a screen into work on the grid, the file channels, the printer channel or
 * the platform. Most public operations call Step() before anything else, so a pending handler runs
 * before the operation has changed or read anything. Printing changes only the grid; Flush() shows
 * it, and the waiting loops call it before they wait. Those loops read the press count before they
 * look for keys and hand it to Wait, so that a press arriving in between can be told from none.
 * The questions asked inside a printer output skip Step() and leave a flag for later instead.
 */
#include "console/runtime.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "console/key_text.h"
#include "console/line_editor.h"
#include "contracts/run_time_error.h"
#include "contracts/wipe_secret.h"

namespace merivand {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;

std::string TwoDigits(long long v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02lld", v % 100);
  return buffer;
}

}  // namespace

// The platform is held by reference and must outlive this object. Until SetGate is called there is
// no gate, and steps run without an event check.
Runtime::Runtime(Platform& platform)
    : platform_(platform), files_(platform.files, platform.directory), printer_(platform.printer) {}

void Runtime::ClearScreen() {
  Step();
  screen_.Clear();
}

void Runtime::SetColour(int fg, int bg) {
  Step();
  screen_.SetColour(fg, bg);
}

void Runtime::MoveCursor(int row, int col, const Where& where) {
  Step();
  // The grid computes its cell index from these numbers unchecked, so a bad position has to be
  // refused here. The check follows Step(), so a pending event is taken before the error is
  // raised.
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenColumns) Raise(err::IllegalFunctionCall, where);
  screen_.MoveCursor(row, col);
}

void Runtime::PrintText(std::string_view text) {
  Step();
  screen_.PrintText(text);
}

void Runtime::PrintLine(std::string_view text) {
  Step();
  screen_.PrintText(text);
  screen_.LineEnd();
}

void Runtime::TabToColumn(int column) {
  Step();
  screen_.TabToColumn(column);
}

int Runtime::CursorRow() {
  Step();
  return screen_.CursorRow();
}

std::string Runtime::ReadKey() {
  Step();
  const auto key = platform_.keyboard.Take();
  // An empty string means that no key was waiting.
  return key ? KeyText(*key) : std::string();
}

std::string Runtime::ReadLine(std::string_view prompt, std::string_view recall) {
  Step();
  // Unlike PrintText, this never moves a long prompt to a new row first: 20 characters from column
  // 70 put 11 on this row and 9 on the next.
  screen_.PutChars(prompt);
  LineEditor editor(screen_);
  editor.OfferRecall(recall);
  Keyboard& keyboard = platform_.keyboard;
  for (;;) {
    const std::uint64_t seen = keyboard.Presses();
    // Function keys are only queued here, so no handler runs in the middle of the typing; the
    // event check of a later step takes them.
    if (gate_ != nullptr) gate_->CollectEvents();
    ThrowIfStopped();
    const auto key = keyboard.Take();
    if (!key) {
      Flush();
      keyboard.Wait(-1, seen);
      continue;
    }
    switch (editor.Handle(*key)) {
      case LineEditor::Outcome::Continue:
        break;
      case LineEditor::Outcome::Beep:
        // One beep a wait: a pasted block past the limit does not ring thousands of times.
        beepPending_ = true;
        break;
      case LineEditor::Outcome::Done:
        editor.Finish();
        return editor.Text();
      case LineEditor::Outcome::Break:
        keyboard.DiscardPending();
        // The break report prints at the cursor, so the cursor must stand behind the typed text,
        // wherever the user had moved it.
        editor.MoveToEnd();
        screen_.HideCursor();
        throw BreakRequest{};
    }
  }
}

std::optional<std::string> Runtime::AskSecret(const SecretQuestion& question, const std::function<double()>& eachPass) {
  const int row = question.row;
  // What the row, the cursor and the colour were, to put back; the key bar
  // answers no click while the question stands over it.
  std::array<Cell, kScreenColumns> saved{};
  for (int col = 1; col <= kScreenColumns; ++col) saved[static_cast<std::size_t>(col - 1)] = screen_.At(row, col);
  // Saved before the first write below, which moves the cursor and changes the colour. The column
  // may be 81, and RestorePen puts that back too.
  const CellScreen::Pen pen = screen_.SavePen();
  const bool barShown = screen_.ShownKeyBar().Shown();
  screen_.WithdrawKeyBar();

  screen_.SetAttribute(kDefaultAttribute);
  screen_.MoveCursor(row, 1);
  // Eighty characters from column 1 leave the cursor at column 81 without a line end, so blanking
  // row 24 does not scroll the screen.
  screen_.PutChars(std::string(kScreenColumns, ' '));
  screen_.MoveCursor(row, question.column);
  screen_.SetAttribute(question.promptColour);
  screen_.PutChars(question.prompt);
  screen_.SetAttribute(question.typingColour);
  std::optional<std::string> secret = ReadSecretLine(question.limit, eachPass);

  // Cell by cell, because each one may have its own colour.
  for (int col = 1; col <= kScreenColumns; ++col) {
    const Cell& cell = saved[static_cast<std::size_t>(col - 1)];
    screen_.SetAttribute(cell.attr);
    screen_.MoveCursor(row, col);
    screen_.PutChars(std::string(1, static_cast<char>(cell.ch)));
  }
  screen_.RestorePen(pen);
  // The bar is built from the row's text, so the cells must be back first; any later write on the
  // row would withdraw it again.
  if (barShown) screen_.OfferKeyBar(row);
  Flush();
  return secret;
}

std::optional<std::string> Runtime::ReadSecretLine(std::size_t limit, const std::function<double()>& eachPass) {
  LineEditor editor(screen_);
  editor.Hide('*', limit);
  Keyboard& keyboard = platform_.keyboard;
  // The common end of every way to give no answer: the typing is wiped before the empty result
  // goes back.
  const auto giveUp = [&] {
    editor.Wipe();
    screen_.HideCursor();
    return std::optional<std::string>();
  };
  for (;;) {
    const std::uint64_t seen = keyboard.Presses();
    if (gate_ != nullptr) gate_->CollectEvents();
    // A stop is not thrown from here; when the printer output then fails, StoppedIfFailed finds it
    // and throws it in place of the printer error.
    if (keyboard.Stop() != StopReason::None) return giveUp();
    // What was typed before a function key comes first: the typing and its
    // Enter in one write with F5 give the secret, then F5 acts.
    auto key = keyboard.Take();
    if (!key && gate_ != nullptr && gate_->EventWaiting()) {
      // Makes TakePrinterInterruption run the event check later, once the printer output has
      // ended.
      printerInterrupted_ = true;
      return giveUp();
    }
    if (!key) {
      // Called before Flush(), so that whatever it draws is shown before the wait begins.
      const double wait = eachPass ? eachPass() : -1;
      Flush();
      keyboard.Wait(wait, seen);
      continue;
    }
    if (key->ch == 27 && !key->glyph) return giveUp();  // Esc
    const LineEditor::Outcome outcome = editor.Handle(*key);
    // The editor keeps the typing, and wipes it at the end.
    WipeBytes(&*key, sizeof *key);
    switch (outcome) {
      case LineEditor::Outcome::Continue:
        break;
      case LineEditor::Outcome::Beep:
        beepPending_ = true;
        break;
      case LineEditor::Outcome::Done: {
        // Copied before the wipe empties the editor; from here on the text belongs to the caller.
        std::optional<std::string> secret(editor.Text());
        editor.Wipe();
        screen_.HideCursor();
        return secret;
      }
      case LineEditor::Outcome::Break:
        return giveUp();
    }
  }
}

std::string Runtime::DateText() {
  Step();
  const LocalTime now = platform_.clock.Now();
  char buffer[16];
  // Month first: 3 July 2024 gives "07-03-2024". The remainders keep each field to its width, so
  // the text fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
  return buffer;
}

std::string Runtime::TimeText() {
  Step();
  return TimeOfDayText();
}

std::string Runtime::TimeOfDayText() {
  const LocalTime now = platform_.clock.Now();
  // Rounded to the nearest second; the last half second of a day shows the
  // midnight that is about to come.
  const std::int64_t seconds = ((now.microsOfDay + kMicrosPerSecond / 2) / kMicrosPerSecond) % kSecondsPerDay;
  // At 23:59:59.6 the rounding gives 86400, which the remainder turns into 0, so "00:00:00" is
  // shown; 3725 seconds give "01:02:05".
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

double Runtime::SecondsSinceMidnight() {
  Step();
  // Cut off, not rounded: 12345678 microseconds give 12.34, and the last moment of a day gives
  // 86399.99, never 86400.
  const std::int64_t hundredths = platform_.clock.Now().microsOfDay / (kMicrosPerSecond / 100);
  return static_cast<double>(hundredths) / 100.0;
}

double Runtime::MonotonicSeconds() {
  return static_cast<double>(platform_.clock.SteadyMicros()) / static_cast<double>(kMicrosPerSecond);
}

void Runtime::Pause(double seconds) {
  Step();
  Keyboard& keyboard = platform_.keyboard;
  const std::uint64_t seen = keyboard.Presses();
  // Fixed once, so a wait that ends early does not lengthen the pause. A new press ends the pause
  // but is not taken; keys already waiting at the start do not end it.
  const double deadline = MonotonicSeconds() + seconds;
  for (;;) {
    ThrowIfStopped();
    if (keyboard.Presses() != seen) return;
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) return;
    Flush();
    keyboard.Wait(left, seen);
  }
}

void Runtime::LoopJump(double seconds) {
  Keyboard& keyboard = platform_.keyboard;
  // Counted before the event check, unlike in Pause, so a press made while a handler runs still
  // counts as new for the wait below.
  const std::uint64_t seen = keyboard.Presses();
  Step();
  ThrowIfStopped();
  if (keyboard.HasKeys()) return;
  Flush();
  keyboard.Wait(seconds, seen);
}

void Runtime::WaitForAnyPress() {
  Keyboard& keyboard = platform_.keyboard;
  const std::uint64_t seen = keyboard.Presses();
  // Only presses after the call count. A stop ends the wait without a throw, so the closing
  // reports can finish.
  while (keyboard.Presses() == seen && keyboard.Stop() == StopReason::None) {
    Flush();
    keyboard.Wait(-1, seen);
  }
}

void Runtime::ThrowIfStopped() {
  const Keyboard& keyboard = platform_.keyboard;
  if (keyboard.Stop() != StopReason::None) throw StopRequest{keyboard.Stop(), keyboard.StopSignal()};
}

void Runtime::Flush() {
  // The keyboard learns the shown key bar before the terminal reports clicks on it.
  platform_.keyboard.ShowKeyBar(screen_.ShownKeyBar());
  platform_.display.Present(screen_);
  if (beepPending_) {
    beepPending_ = false;
    platform_.display.Beep();
  }
}

void Runtime::OpenForReading(std::string_view name, int channel, const Where& where) {
  Step();
  files_.OpenForReading(name, channel, where);
}

void Runtime::OpenForWriting(std::string_view name, int channel, const Where& where) {
  Step();
  files_.OpenForWriting(name, channel, where);
}

std::string Runtime::ReadFileLine(int channel, const Where& where) {
  Step();
  return files_.ReadLine(channel, where);
}

bool Runtime::ReadFileLinePart(int channel, std::string& piece, std::size_t limit, const Where& where) {
  // Each piece is a step of its own, so a handler may run between two pieces of one line.
  Step();
  return files_.ReadLinePart(channel, piece, limit, where);
}

bool Runtime::ReadFileLineHead(int channel, std::string& head, std::size_t limit, const Where& where) {
  Step();
  return files_.ReadLineHead(channel, head, limit, where);
}

bool Runtime::EndOfData(int channel, const Where& where) {
  Step();
  return files_.EndOfData(channel, where);
}

void Runtime::PrinterText(std::string_view text, const Where& where) {
  Step();
  // If the output fails, a stop is thrown first, then a waiting event is taken, and only then does
  // the printer error go on to the caller.
  StoppedIfFailed([&] { printer_.Text(text, where); });
}

void Runtime::PrinterLine(std::string_view text, const Where& where) {
  Step();
  StoppedIfFailed([&] { printer_.Line(text, where); });
}

void Runtime::PrinterTab(int column, const Where& where) {
  Step();
  StoppedIfFailed([&] { printer_.Tab(column, where); });
}

bool Runtime::PrinterTakesDrawing() {
  Step();
  return printer_.TakesDrawing();
}

void Runtime::PrinterDraw(const DrawnPage& page, const Where& where) {
  Step();
  StoppedIfFailed([&] { printer_.Draw(page, where); });
}

}  // namespace merivand
