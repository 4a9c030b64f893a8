// Fake platform parts for running the program, or pieces of it, without a
// terminal: a virtual clock, a display that keeps the last screen shown, a
// printer that records bytes, and a waiter that calls back at every wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/cell_screen.h"
#include "contracts/clock.h"
#include "contracts/display.h"
#include "contracts/drawing.h"
#include "contracts/keyboard.h"
#include "contracts/platform.h"
#include "contracts/printer_port.h"
#include "platform/posix/posix_file_system.h"

namespace merivand::testing {

// A virtual clock: local time in microseconds since 1970 read as UTC, and a
// steady count beside it. Time passing moves both; setting the time of day
// (Set, StepTimeOfDay) moves only the local time, as on a real machine.
class FakeClock final : public Clock {
 public:
  void Set(int year, int month, int day, int hour, int minute, double second);
  LocalTime Now() override;
  std::int64_t SteadyMicros() override { return steady_; }
  void Advance(double seconds) {
    const auto micros = static_cast<std::int64_t>(seconds * 1e6);
    micros_ += micros;
    steady_ += micros;
  }
  void StepTimeOfDay(double seconds) { micros_ += static_cast<std::int64_t>(seconds * 1e6); }
  // Steady seconds, the time line of the key script.
  double Seconds() const { return static_cast<double>(steady_) / 1e6; }

 private:
  std::int64_t micros_ = 0;
  std::int64_t steady_ = 0;
};

// Keeps the last screen shown; counts beeps and redraw requests, which may
// come from the keyboard thread.
class RecordingDisplay final : public Display {
 public:
  void Present(const CellScreen& screen) override { shown = screen; }
  void Beep() override { ++beeps; }
  void RequestRedraw() override { ++redraws; }
  CellScreen shown;
  std::atomic<int> beeps{0};
  std::atomic<int> redraws{0};
};

// A printer port that records every byte and can be told to fail.
class FakePrinter final : public PrinterPort {
 public:
  int Open() override {
    ++opens;
    if (openError != 0) return openError;
    if (passwordWanted) {
      // A wrong one is asked for once more, as the spooler's library does.
      for (int tries = 0; tries < 2; ++tries) {
        ++passwordAsks;
        const std::optional<std::string> given =
            questions != nullptr ? questions->AskPassword("ann", "printhost") : std::nullopt;
        if (!given) break;
        if (*given == *passwordWanted) {
          passwordWanted.reset();
          break;
        }
      }
      if (passwordWanted) {
        cause = "printer: queue office at printhost refused the password";
        return 68;
      }
    }
    open = true;
    return 0;
  }
  int Write(std::string_view data) override {
    ++writes;
    if (writeError != 0 && bytes.size() + data.size() > failAfter) {
      const std::size_t room = failAfter > bytes.size() ? failAfter - bytes.size() : 0;
      bytes.append(data.substr(0, room));
      return writeError;
    }
    bytes.append(data);
    return 0;
  }
  void Close() override {
    open = false;
    ++closes;
  }
  std::string Cause() const override { return cause; }
  void NamePage(std::string_view title) override { pageNames.emplace_back(bytes.size(), title); }
  bool TakesDrawing() override { return drawing; }
  int Draw(const DrawnPage& page) override {
    if (writeError != 0) return writeError;
    drawn.push_back(page);
    return 0;
  }
  void SetQuestions(PrinterQuestions* asker) override { questions = asker; }
  // Given once, at the first write after it is set.
  std::string TakeNotice() override { return writes > 0 ? std::exchange(notice, {}) : std::string(); }

  std::string bytes;
  // The names given to pages, each with the number of bytes written before it.
  std::vector<std::pair<std::size_t, std::string>> pageNames;
  // A printer that draws its pages (a PDF), and the pages it was handed.
  bool drawing = false;
  std::vector<DrawnPage> drawn;
  std::string cause;   // the cause the port gives for its failures
  std::string notice;  // the word it gives on a print-out that went well
  // When set, the next Open asks for this password before it opens.
  std::optional<std::string> passwordWanted;
  int passwordAsks = 0;
  PrinterQuestions* questions = nullptr;
  bool open = false;
  int opens = 0;
  int closes = 0;
  int writes = 0;      // calls of Write
  int openError = 0;   // returned by Open when set
  int writeError = 0;  // returned once `failAfter` bytes have been accepted
  std::size_t failAfter = 0;
};

// Thrown by a waiter to leave RunProgram; nothing in the program catches it.
struct RunOver {};

// Calls `onWait` at every wait of the program's flow, with the wait's number
// from 0; it may deliver keys, move the clock on, or throw RunOver.
class CallbackWaiter final : public InputWaiter {
 public:
  using Callback = std::function<void(Keyboard&, int)>;
  explicit CallbackWaiter(Callback onWait) : onWait_(std::move(onWait)) {}
  void Wait(Keyboard& keyboard, double, std::uint64_t) override { onWait_(keyboard, waits_++); }

 private:
  Callback onWait_;
  int waits_ = 0;
};

// The pieces a Platform refers to, kept together: the real files, the clock
// at 2026-12-22 14:05:09.250, no form directory.
struct FakeMachine {
  FakeMachine() { clock.Set(2026, 12, 22, 14, 5, 9.25); }
  RecordingDisplay display;
  Keyboard keyboard;
  FakeClock clock;
  PosixFileSystem files;
  FakePrinter printer;
  Platform platform{display, keyboard, clock, files, printer, true, "/nonexistent"};
};

}  // namespace merivand::testing
