// The event check that runs before every step, when no function key waits:
// the cost every console, keyboard and clock operation pays.
#include <benchmark/benchmark.h>

#include "console/runtime.h"
#include "session/session.h"
#include "support/fakes.h"

namespace merivand::bench {

using testing::FakeMachine;

namespace {

// The program's pieces as the main screen leaves them: its five keys armed.
struct ArmedSession {
  FakeMachine machine;
  Runtime io{machine.platform};
  Session session{io};

  ArmedSession() {
    io.SetGate(&session.events);
    machine.keyboard.SetInterceptor(&session.events);
    for (const int n : {1, 3, 5, 9, 30}) {
      session.events.EnableKeyEvent(n);
      session.events.SetKeyHandler(n, [](Session&) {});
    }
  }
  ~ArmedSession() { machine.keyboard.SetInterceptor(nullptr); }
};

void BM_EventCheckInline(benchmark::State& state) {
  ArmedSession rig;
  for (auto _ : state) {
    rig.session.events.CheckEvents();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EventCheckInline);

// As the services call it: through the step gate, whose flag test is inline.
void BM_EventCheckThroughGate(benchmark::State& state) {
  ArmedSession rig;
  StepGate* gate = &rig.session.events;
  benchmark::DoNotOptimize(gate);
  for (auto _ : state) {
    gate->CheckEvents();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EventCheckThroughGate);

// A whole service operation with its check: reading the cursor row.
void BM_StepCursorRow(benchmark::State& state) {
  ArmedSession rig;
  for (auto _ : state) benchmark::DoNotOptimize(rig.io.CursorRow());
}
BENCHMARK(BM_StepCursorRow);

}  // namespace

}  // namespace merivand::bench
