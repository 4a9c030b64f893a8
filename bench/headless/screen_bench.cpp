// Drawing into the grid, and turning the grid into terminal bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/cell_screen.h"
#include "headless/screens.h"
#include "platform/terminal/terminal_display.h"
#include "shell/program.h"
#include "support/fakes.h"

namespace merivand::bench {

using testing::CallbackWaiter;
using testing::FakeMachine;
using testing::RunOver;

namespace {

// An xterm-like terminal with 16 colours, UTF-8 and erasing in the background colour.
TerminalCapabilities Xterm() { return TerminalCapabilities{}; }

// A renderer whose bytes are only counted.
struct CountingTerminal {
  std::uint64_t bytes = 0;
  std::uint64_t writes = 0;
  TerminalDisplay display{[this](std::string_view out) {
                            bytes += out.size();
                            ++writes;
                          },
                          Xterm()};
  CountingTerminal() { display.Start(kScreenRows, kScreenColumns); }
};

void ReportBytes(benchmark::State& state, std::uint64_t bytes, std::uint64_t frames) {
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(frames));
}

void BM_GridFullScreen(benchmark::State& state) {
  CellScreen screen;
  const std::string line(kScreenColumns, 'M');
  for (auto _ : state) {
    for (int row = 1; row <= kScreenRows; ++row) {
      screen.MoveCursor(row, 1);
      screen.PrintText(line);
    }
    benchmark::DoNotOptimize(screen.At(kScreenRows, kScreenColumns));
  }
}
BENCHMARK(BM_GridFullScreen);

// A fresh terminal: the black paint and the whole main screen.
void BM_RenderFirstPaint(benchmark::State& state) {
  const CellScreen& main = Screens().main;
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    CountingTerminal t;
    t.display.Present(main);
    bytes += t.bytes;
    ++frames;
  }
  ReportBytes(state, bytes, frames);
}
BENCHMARK(BM_RenderFirstPaint);

// After a first paint of the main screen, frames that show `even` and `odd`
// in turn; the bytes counted are the turns' only.
void RenderInTurn(benchmark::State& state, const CellScreen& even, const CellScreen& odd) {
  CountingTerminal t;
  t.display.Present(Screens().main);
  t.bytes = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    t.display.Present(frames % 2 == 0 ? even : odd);
    ++frames;
  }
  ReportBytes(state, t.bytes, frames);
}

// The main screen and the entry screen in turn: each frame changes most of the screen.
void BM_RenderFullScreenChange(benchmark::State& state) { RenderInTurn(state, Screens().entry, Screens().main); }
BENCHMARK(BM_RenderFullScreenChange);

// The main screen a second later: only the clock's digits change.
void BM_RenderClockTick(benchmark::State& state) { RenderInTurn(state, Screens().mainLater, Screens().main); }
BENCHMARK(BM_RenderClockTick);

// A flush with nothing new to show.
void BM_RenderUnchanged(benchmark::State& state) { RenderInTurn(state, Screens().main, Screens().main); }
BENCHMARK(BM_RenderUnchanged);

// One pass of the main screen's idle loop, a second apart on the fake clock:
// read the key, write the time, flush the tick to terminal bytes.
void BM_IdlePass(benchmark::State& state) {
  FakeMachine m;
  CountingTerminal t;
  Platform platform{t.display, m.keyboard, m.clock, m.files, m.printer, true, "/nonexistent"};
  std::uint64_t passes = 0;
  CallbackWaiter waiter([&](Keyboard&, int wait) {
    if (wait == 0) t.bytes = 0;  // the first paint is not a pass
    if (!state.KeepRunning()) {
      passes = static_cast<std::uint64_t>(wait);
      throw RunOver{};
    }
    m.clock.Advance(1.0);
  });
  m.keyboard.SetWaiter(&waiter);
  try {
    RunProgram(platform);
  } catch (const RunOver&) {
  }
  ReportBytes(state, t.bytes, passes > 0 ? passes : 1);
}
BENCHMARK(BM_IdlePass);

}  // namespace

}  // namespace merivand::bench
