// Printing to the print spooler: F3 until the scheduler has queued the job,
// beside lp printing to the same queue of a scheduler with 50 queues; and the
// resident memory after the first print, once its job has arrived (F5 ends
// each job).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

constexpr int kPrints = 15;

std::size_t JobsArrived(const std::string& jobs) {
  std::error_code error;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(jobs, error)) {
    if (entry.path().filename().string().starts_with("job-")) ++count;
  }
  return count;
}

// How many jobs the scheduler's log says it has queued on the queue.
std::size_t JobsQueued(const std::string& log) {
  std::ifstream in(log);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("] Queued on \"bench\"") != std::string::npos) ++count;
  }
  return count;
}

// Waits, polling the log, until it says more than `before` jobs are queued;
// the microseconds since `start`, or a negative number past the deadline.
double UntilQueued(const std::string& log, std::size_t before, Clock::time_point start,
                   const std::function<void()>& meanwhile = nullptr) {
  const auto deadline = start + std::chrono::seconds(20);
  while (JobsQueued(log) <= before) {
    if (Clock::now() > deadline) return -1;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// lp started on the form, until the scheduler has queued its job.
double LpOnce(const Setup& setup, std::string& error) {
  const std::string form = setup.directory + "/MeriVand.Txt";
  std::vector<std::string> argv{"lp", "-h", setup.spoolerSocket, "-d", "bench", form};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::size_t before = JobsQueued(setup.spoolerLog);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "lp cannot start";
    return -1;
  }
  const double took = UntilQueued(setup.spoolerLog, before, start);
  int status = 0;
  waitpid(pid, &status, 0);
  if (took < 0) error = "lp's job was not queued within 20 s";
  return took;
}

}  // namespace

SpoolerFigures MeasureSpoolerPrint(const Setup& setup) {
  SpoolerFigures result;
  result.queues = setup.spoolerQueues;
  std::ofstream(setup.directory + "/MeriVand.Txt", std::ios::binary) << "                Your Name: \r\n";
  SpawnOptions options = TerminalFor({setup.program}, setup.directory);
  options.env.push_back("MERIVAND_LPT1=cups:bench");
  options.env.push_back("CUPS_SERVER=" + setup.spoolerSocket);
  const auto program = SpawnToMainScreen(options, result.error);
  if (!program) return result;
  std::vector<double> f3;
  std::vector<double> lp;
  for (int i = 0; i < kPrints; ++i) {
    const std::size_t before = JobsQueued(setup.spoolerLog);
    const std::size_t arrived = JobsArrived(setup.spoolerJobs);
    const auto start = Clock::now();
    program->Send(kF3);
    const double took =
        UntilQueued(setup.spoolerLog, before, start, [&] { program->Discard(std::chrono::milliseconds(0)); });
    if (took < 0) {
      result.error = "no job queued at the spooler within 20 s of F3";
      program->Kill();
      return result;
    }
    // The first print loads the library: not counted.
    if (i > 0) f3.push_back(took);
    program->Discard(std::chrono::milliseconds(300));
    program->Send(kF5);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (JobsArrived(setup.spoolerJobs) <= arrived) {
      if (Clock::now() > deadline) {
        result.error = "no job at the spooler within 20 s";
        program->Kill();
        return result;
      }
      program->Discard(std::chrono::milliseconds(20));
    }
    if (i == 0) {
      result.residentKiB = ResidentKiB(program->Pid());
      result.peakKiB = PeakResidentKiB(program->Pid());
    }
    const double lpTook = LpOnce(setup, result.error);
    if (lpTook < 0) break;
    lp.push_back(lpTook);
  }
  result.f3 = Summarize(f3);
  result.lp = Summarize(lp);
  const std::string quit = QuitError(*program);
  if (result.error.empty()) result.error = quit;
  return result;
}

}  // namespace merivand::bench
