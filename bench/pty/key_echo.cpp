// A typed letter until the first byte of its echo, for the program in a
// value of its entry screen, for the peer's input box (whiptail --inputbox)
// and for a raw cat (the pty's round trip), one key to each in turn so that
// all three see the same machine. Letters come 20 to 50 ms apart, as typed.
#include <chrono>
#include <string>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

constexpr int kGapsMs[] = {20, 35, 50, 30, 45, 25, 40};

struct Typist {
  explicit Typist(PtyProcess* p) : process(p) {}
  PtyProcess* process = nullptr;
  std::vector<double> micros;
  ProcSample before;
  bool failed = false;

  // One letter after `gapMs` of quiet; false when no echo came within a second.
  bool Type(char letter, int gapMs) {
    process->Discard(std::chrono::milliseconds(gapMs));
    std::string text;
    const Clock::time_point t0 = Clock::now();
    process->Send(std::string(1, letter));
    if (!process->ReadUntil(
            t0 + std::chrono::seconds(1), [](std::string_view out) { return !out.empty(); }, text)) {
      return false;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    return true;
  }
};

// The median of each letter's echo over the round trip of the letter typed
// to the raw cat beside it: the machine's drift over the run cancels out.
double MedianTrips(const Typist& t, const Typist& cat) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < t.micros.size() && i < cat.micros.size(); ++i) {
    if (cat.micros[i] > 0) ratios.push_back(t.micros[i] / cat.micros[i]);
  }
  return ratios.empty() ? 0 : Summarize(ratios).median;
}

double WakeupsPerKey(const Typist& t) {
  const ProcSample after = SampleProcess(t.process->Pid());
  if (!t.before.ok || !after.ok || t.micros.empty()) return 0;
  return static_cast<double>(after.switches - t.before.switches) / static_cast<double>(t.micros.size());
}

}  // namespace

EchoFigures MeasureKeyEcho(const Setup& setup, int keys) {
  EchoFigures result;
  const auto program = SpawnProgram(setup, result.error);
  if (!program) return result;
  std::string text;
  if (!ReadMainScreen(*program, Clock::now() + std::chrono::seconds(5), text)) {
    result.error = "no main screen within 5 s";
    return result;
  }
  program->Send(kF1);
  if (!program->ReadUntil(Clock::now() + std::chrono::seconds(2), EntryScreenShown, text)) {
    result.error = "F1: no complete entry screen within 2 s";
    return result;
  }
  const auto cat = SpawnRawCat(result.roundTripError);
  if (!cat) return result;

  std::unique_ptr<PtyProcess> peer;
  if (setup.echoPeer.empty()) {
    result.peerError = "not installed";
  } else if (peer = Spawn(TerminalFor({setup.echoPeer, "--inputbox", "Name", "8", "60"}, setup.directory),
                          result.peerError);
             peer && !peer->ReadUntil(
                         Clock::now() + std::chrono::seconds(3),
                         [](std::string_view out) { return out.find("Cancel") != std::string_view::npos; }, text)) {
    result.peerError = "its input box did not come";
    peer.reset();
  }

  std::vector<Typist> typists{Typist(program.get()), Typist(cat.get())};
  if (peer) typists.emplace_back(peer.get());
  for (Typist& t : typists) {
    t.process->Discard(std::chrono::milliseconds(100));
    t.before = SampleProcess(t.process->Pid());
  }
  // Lower-case letters only: the program's value holds 255 characters.
  for (int i = 0; i < keys; ++i) {
    const char letter = static_cast<char>('a' + i % 26);
    for (std::size_t n = 0; n < typists.size(); ++n) {
      Typist& t = typists[n];
      if (!t.failed && !t.Type(letter, kGapsMs[(static_cast<std::size_t>(i) + n) % std::size(kGapsMs)])) {
        t.failed = true;
      }
    }
  }
  result.wakeupsPerKey = WakeupsPerKey(typists[0]);
  if (typists[0].failed) result.error = "a letter was not echoed within a second";
  if (typists[1].failed) result.roundTripError = "no echo from the raw cat";
  result.program = Summarize(typists[0].micros);
  result.roundTrip = Summarize(typists[1].micros);
  result.programTrips = MedianTrips(typists[0], typists[1]);
  if (peer) {
    if (typists[2].failed) result.peerError = "a letter was not echoed within a second";
    result.peer = Summarize(typists[2].micros);
    result.peerTrips = MedianTrips(typists[2], typists[1]);
    result.peerWakeupsPerKey = WakeupsPerKey(typists[2]);
    peer->Kill();
  }
  // F9 in a value acts after Enter.
  program->Send(kF9);
  program->Send("\r");
  if (WaitExit(*program, Clock::now() + std::chrono::seconds(3)) < 0 && result.error.empty()) {
    result.error = "F9 and Enter did not end the program";
  }
  return result;
}

}  // namespace merivand::bench
