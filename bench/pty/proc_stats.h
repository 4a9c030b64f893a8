// What /proc tells about a running process, summed over its threads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace merivand::bench {

struct ProcSample {
  bool ok = false;
  std::uint64_t cpuTicks = 0;  // utime + stime, in clock ticks (/proc/PID/stat)
  std::uint64_t cpuNanos = 0;  // time on a CPU, every thread (/proc/PID/task/*/schedstat)
  bool haveCpuNanos = false;
  std::uint64_t switches = 0;  // voluntary + involuntary, every thread
  std::uint64_t threads = 0;
};

ProcSample SampleProcess(pid_t pid);
// VmHWM: peak resident memory in KiB; 0 when unknown.
std::uint64_t PeakResidentKiB(pid_t pid);
// VmRSS: resident memory now, in KiB; 0 when unknown.
std::uint64_t ResidentKiB(pid_t pid);
// The process's command name (/proc/PID/comm), or empty.
std::string CommandName(pid_t pid);
long TicksPerSecond();

}  // namespace merivand::bench
