/*
 * Reads a process's CPU time, context switches and memory from /proc. The counters in a sample are
 * running totals, so a caller takes two samples and subtracts. Each file is read whole and then
 * parsed; one that cannot be opened reads as empty text, which ends as a zero, an empty name or a
 * sample that is not ok.
 */
#include "pty/proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace merivand::bench {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "name:" in a status file; 0 when absent.
std::uint64_t StatusField(const std::string& status, const std::string& name) {
  // The newline ties the name to the start of a line, or "voluntary_ctxt_switches" would also
  // match inside "nonvoluntary_ctxt_switches". Callers put a newline before the text so that its
  // first line can match too.
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  // The 2 skips the newline and the colon; strtoull passes over the blanks and stops at the unit.
  return std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

ProcSample SampleProcess(pid_t pid) {
  ProcSample s;
  const std::string base = "/proc/" + std::to_string(pid);
  // The command name may hold spaces and parentheses: fields count from the last ')'.
  const std::string stat = ReadWhole(base + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return s;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14 || n == 15) s.cpuTicks += std::stoull(field);
  }
  std::error_code ec;
  s.haveCpuNanos = true;
  // With `ec`, a task directory that cannot be opened gives an empty loop instead of an exception,
  // and ok stays false.
  for (const auto& task : std::filesystem::directory_iterator(base + "/task", ec)) {
    const std::string dir = task.path().string();
    const std::string status = "\n" + ReadWhole(dir + "/status");
    s.switches += StatusField(status, "voluntary_ctxt_switches") + StatusField(status, "nonvoluntary_ctxt_switches");
    const std::string sched = ReadWhole(dir + "/schedstat");
    // One thread without this file makes the sum incomplete, so the flag is cleared for the whole
    // sample.
    if (sched.empty()) s.haveCpuNanos = false;
    s.cpuNanos += std::strtoull(sched.c_str(), nullptr, 10);
    ++s.threads;
  }
  s.ok = !ec && s.threads > 0;
  return s;
}

std::uint64_t PeakResidentKiB(pid_t pid) {
  return StatusField("\n" + ReadWhole("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
}

std::uint64_t ResidentKiB(pid_t pid) {
  return StatusField("\n" + ReadWhole("/proc/" + std::to_string(pid) + "/status"), "VmRSS");
}

std::string CommandName(pid_t pid) {
  std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

long TicksPerSecond() { return sysconf(_SC_CLK_TCK); }

}  // namespace merivand::bench
