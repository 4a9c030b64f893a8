// The resident memory after one print to the print spooler: F3 prints the
// form to a private scheduler's queue, F5 ends the job; measured once the job
// has arrived.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

bool JobArrived(const std::string& jobs) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(jobs, error)) {
    if (entry.path().filename().string().starts_with("job-")) return true;
  }
  return false;
}

}  // namespace

SpoolerFigures MeasureSpoolerPrint(const Setup& setup) {
  SpoolerFigures result;
  std::ofstream(setup.directory + "/MeriVand.Txt", std::ios::binary) << "                Your Name: \r\n";
  SpawnOptions options = TerminalFor({setup.program}, setup.directory);
  options.env.push_back("MERIVAND_LPT1=cups:bench");
  options.env.push_back("CUPS_SERVER=" + setup.spoolerSocket);
  const auto program = SpawnToMainScreen(options, result.error);
  if (!program) return result;
  program->Send(kF3);
  program->Discard(std::chrono::milliseconds(500));
  program->Send(kF5);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!JobArrived(setup.spoolerJobs)) {
    if (Clock::now() > deadline) {
      result.error = "no job at the spooler within 20 s";
      program->Kill();
      return result;
    }
    program->Discard(std::chrono::milliseconds(20));
  }
  result.residentKiB = ResidentKiB(program->Pid());
  result.peakKiB = PeakResidentKiB(program->Pid());
  result.error = QuitError(*program);
  return result;
}

}  // namespace merivand::bench
