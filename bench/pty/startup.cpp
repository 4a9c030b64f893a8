// From spawning the program until its main screen is complete: the key bar
// and the clock's digits on the terminal.
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

StartFigures MeasureStartUp(const Setup& setup, int runs) {
  StartFigures result;
  std::vector<double> micros;
  std::string text;
  for (int i = 0; i < runs; ++i) {
    const auto program = SpawnProgram(setup, result.error);
    if (!program) return result;
    if (!ReadMainScreen(*program, program->Started() + std::chrono::seconds(5), text)) {
      result.error = "no main screen within 5 s";
      return result;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - program->Started()).count());
    result.peakKiB = std::max(result.peakKiB, PeakResidentKiB(program->Pid()));
    const int status = QuitProgram(*program);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.error = "F9 did not end the program with exit code 0";
      return result;
    }
  }
  result.start = Summarize(micros);
  return result;
}

}  // namespace merivand::bench
