// The program on its main screen and the peer clock, idle side by side in
// two ptys of the same size over the same window.
#include <chrono>
#include <string>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

using Seconds = std::chrono::duration<double>;

// One process in the window. Both pointers are borrowed from MeasureIdle, whose result and
// processes must outlive the vector.
struct Watched {
  PtyProcess* process = nullptr;
  IdleFigures* figures = nullptr;
  ProcSample before;
  std::uint64_t bytes = 0;
};

// Reads every master until the deadline; counts the bytes when asked to.
void Pump(std::vector<Watched>& all, Clock::time_point deadline, bool count) {
  std::vector<int> fds;
  for (const Watched& w : all) fds.push_back(w.process->Master());
  std::string text;
  while (Clock::now() < deadline) {
    PollUntil(fds, deadline);
    // Draining goes on even when nothing is counted, so that start-up output is taken off the
    // masters before the window and not charged to it.
    for (Watched& w : all) {
      text.clear();
      w.process->Drain(text);
      if (count) w.bytes += text.size();
    }
  }
}

void Finish(Watched& w, double seconds) {
  const ProcSample after = SampleProcess(w.process->Pid());
  IdleFigures& f = *w.figures;
  // The figures below are differences of two samples; if either failed, ok stays false and only
  // the error is set.
  if (!w.before.ok || !after.ok) {
    f.error = "the process ended during the window";
    return;
  }
  f.ok = true;
  f.seconds = seconds;
  // With 100 ticks a second, 5 ticks are 0.05 s of CPU time, which over a 10 s window gives 0.5 %.
  const double cpuSeconds =
      static_cast<double>(after.cpuTicks - w.before.cpuTicks) / static_cast<double>(TicksPerSecond());
  f.cpuPercent = 100.0 * cpuSeconds / seconds;
  f.haveSched = w.before.haveCpuNanos && after.haveCpuNanos;
  // Computed in any case, but meaningful only when haveSched is true.
  f.cpuPercentSched = 100.0 * static_cast<double>(after.cpuNanos - w.before.cpuNanos) / 1e9 / seconds;
  f.bytesPerSecond = static_cast<double>(w.bytes) / seconds;
  f.wakeupsPerSecond = static_cast<double>(after.switches - w.before.switches) / seconds;
  f.peakKiB = PeakResidentKiB(w.process->Pid());
}

}  // namespace

IdlePair MeasureIdle(const Setup& setup, double seconds) {
  IdlePair result;
  std::string error;
  const auto program = SpawnProgram(setup, error);
  if (!program) {
    result.program.error = error;
    return result;
  }
  std::string text;
  if (!ReadMainScreen(*program, Clock::now() + std::chrono::seconds(5), text)) {
    result.program.error = "no main screen within 5 s";
    return result;
  }

  std::unique_ptr<PtyProcess> peer;
  if (!setup.peer.empty()) {
    peer = Spawn(TerminalFor({setup.peer, "-s"}, setup.directory), error);
    // A peer that is absent or does not start marks only its own figures; the program is then
    // measured alone.
    if (!peer) result.peer.error = error;
  } else {
    result.peer.error = "not installed";
  }

  std::vector<Watched> all{{program.get(), &result.program, {}, 0}};
  if (peer) all.push_back({peer.get(), &result.peer, {}, 0});
  // Both past their first full screen before the window opens.
  Pump(all, Clock::now() + std::chrono::milliseconds(700), false);
  for (Watched& w : all) w.before = SampleProcess(w.process->Pid());
  const Clock::time_point start = Clock::now();
  Pump(all, start + std::chrono::duration_cast<Clock::duration>(Seconds(seconds)), true);
  // Finish divides by the time that really passed, since the last poll and drain may run past the
  // deadline.
  const double elapsed = Seconds(Clock::now() - start).count();
  for (Watched& w : all) Finish(w, elapsed);

  // Both processes must live until here, because Finish reads their /proc entries. A failed quit
  // adds an error but leaves the figures and ok as they are.
  if (QuitProgram(*program) < 0) result.program.error = "F9 did not end the program";
  if (peer) {
    peer->Send("q");
    WaitExit(*peer, Clock::now() + std::chrono::seconds(1));
  }
  return result;
}

}  // namespace merivand::bench
