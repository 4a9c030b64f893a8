// Just enough of a platform to run the program's pieces with no terminal:
// a display that keeps the last grid, a clock that stands still until told,
// a printer that swallows bytes, and a waiter that ends a run at a chosen wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_file_system.h"
#include "services/cell_screen.h"
#include "services/clock.h"
#include "services/display.h"
#include "services/file_system.h"
#include "services/keyboard.h"
#include "services/platform.h"
#include "services/printer_port.h"

namespace merivand::bench {

class KeepingDisplay final : public Display {
 public:
  void Present(const CellScreen& screen) override { shown = screen; }
  void Beep() override {}
  CellScreen shown;
};

// 2026-12-22 14:05:09.250, moved on only by Advance.
class StillClock final : public Clock {
 public:
  LocalTime Now() override { return {2026, 12, 22, micros_}; }
  std::int64_t SteadyMicros() override { return micros_; }
  void Advance(double seconds) { micros_ += static_cast<std::int64_t>(seconds * 1e6); }

 private:
  std::int64_t micros_ = (14 * 3600 + 5 * 60 + 9) * std::int64_t{1000000} + 250000;
};

class NullPrinter final : public PrinterPort {
 public:
  int Open() override { return 0; }
  int Write(std::string_view bytes) override {
    sent += bytes.size();
    return 0;
  }
  void Close() override {}
  std::uint64_t sent = 0;
};

// Thrown by the waiter to leave RunProgram; nothing in the program catches it.
struct RunOver {};

// Calls `onWait` at every wait of the program's flow; it may deliver keys,
// move the clock on, or throw RunOver.
class CallbackWaiter final : public InputWaiter {
 public:
  using Callback = std::function<void(Keyboard&, int)>;
  explicit CallbackWaiter(Callback onWait) : onWait_(std::move(onWait)) {}
  void Wait(Keyboard& keyboard, double, std::uint64_t) override { onWait_(keyboard, waits_++); }

 private:
  Callback onWait_;
  int waits_ = 0;
};

// The pieces a Platform refers to, kept together.
struct FakeMachine {
  KeepingDisplay display;
  Keyboard keyboard;
  StillClock clock;
  PosixFileSystem files;
  NullPrinter printer;
  Platform platform{display, keyboard, clock, files, printer, true, "/nonexistent"};
};

}  // namespace merivand::bench
