/*
 * Reads the realtime clock for the local date and time, and the monotonic clock for a count that
 * setting the date does not move.
 */
#include "platform/posix/system_clock.h"

#include <ctime>

namespace merivand {

LocalTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  // 01:02:03 and 500000 ns give 3723000500.
  t.microsOfDay = ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * 1000000LL + ts.tv_nsec / 1000;
  return t;
}

std::int64_t SystemClock::SteadyMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace merivand
