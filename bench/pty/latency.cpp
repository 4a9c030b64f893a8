// Latencies seen from the terminal's side: the pty's own round trip, and the
// program's answer to F1 (on screen) and F5 (at the printer).
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

double MicrosSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

long long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

constexpr int kWarmUps = 3;

}  // namespace

Stats MeasureRoundTrip(int tries, std::string& error) {
  const auto cat = SpawnRawCat(error);
  if (!cat) return {};
  std::vector<double> micros;
  std::string text;
  auto echoed = [](std::string_view out) { return !out.empty(); };
  for (int i = 0; i < tries + 50; ++i) {
    const Clock::time_point t0 = Clock::now();
    cat->Send("x");
    if (!cat->ReadUntil(t0 + std::chrono::seconds(1), echoed, text)) {
      error = "no echo from the raw cat";
      return {};
    }
    if (i >= 50) micros.push_back(MicrosSince(t0));
  }
  return Summarize(micros);
}

KeyFigures MeasureKeys(const Setup& setup, int tries) {
  KeyFigures result;
  const auto program = SpawnProgram(setup, result.error);
  if (!program) return result;
  std::string text;
  auto fail = [&](const char* what) {
    result.error = what;
    return result;
  };
  if (!ReadMainScreen(*program, Clock::now() + std::chrono::seconds(5), text)) {
    return fail("no main screen within 5 s");
  }

  // F1, then the twelve values left empty and "n": a restart to the main screen.
  std::vector<double> f1;
  const std::string back = std::string(12, '\r') + "n";
  for (int i = 0; i < kWarmUps + tries; ++i) {
    program->Discard(std::chrono::milliseconds(5));
    const Clock::time_point t0 = Clock::now();
    program->Send(kF1);
    if (!program->ReadUntil(t0 + std::chrono::seconds(2), EntryScreenShown, text)) {
      return fail("F1: no complete entry screen within 2 s");
    }
    if (i >= kWarmUps) f1.push_back(MicrosSince(t0));
    program->Send(back);
    if (!program->ReadUntil(Clock::now() + std::chrono::seconds(3), KeyBarShown, text)) {
      return fail("no main screen after twelve Enters and n");
    }
  }
  result.f1 = Summarize(f1);

  // F5: the form feed appended to the printer file; the screen stays. The
  // file's directory is watched rather than polled: a polling loop would hold
  // this CPU, where the pty's own kernel work for the key is queued.
  std::vector<double> f5;
  const std::string printer = setup.printerFile();
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, setup.directory.c_str(), IN_MODIFY | IN_CREATE) < 0) {
    return fail("F5: cannot watch the printer file");
  }
  for (int i = 0; i < kWarmUps + tries; ++i) {
    program->Discard(std::chrono::milliseconds(5));
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
    const long long before = FileSize(printer);
    const Clock::time_point t0 = Clock::now();
    program->Send(kF5);
    while (FileSize(printer) <= before) {
      if (Clock::now() - t0 > std::chrono::seconds(2)) {
        close(watch);
        return fail("F5: no form feed at the printer within 2 s");
      }
      PollUntil({watch}, t0 + std::chrono::seconds(2));
      while (read(watch, events, sizeof events) > 0) {
      }
    }
    if (i >= kWarmUps) f5.push_back(MicrosSince(t0));
  }
  close(watch);
  result.f5 = Summarize(f5);

  result.peakKiB = PeakResidentKiB(program->Pid());
  if (QuitProgram(*program) < 0) result.error = "F9 did not end the program";
  return result;
}

}  // namespace merivand::bench
