/*
 * Converts between calendar time and the fake clock's microsecond count, in UTC both ways, so the
 * host's time zone has no effect.
 */
#include "support/fakes.h"

#include <ctime>

namespace merivand::testing {

void FakeClock::Set(int year, int month, int day, int hour, int minute, double second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  const auto whole = static_cast<std::int64_t>(timegm(&t));
  // Adding 0.5 rounds to the nearest microsecond: 9.25 gives 9250000.
  micros_ = whole * 1000000 + static_cast<std::int64_t>(second * 1e6 + 0.5);
}

LocalTime FakeClock::Now() {
  const std::int64_t day = 86400LL * 1000000;
  // Times before 1970 read as its start.
  const std::int64_t micros = micros_ >= 0 ? micros_ : 0;
  const auto seconds = static_cast<time_t>(micros / 1000000);
  tm t{};
  gmtime_r(&seconds, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, micros % day};
}

}  // namespace merivand::testing
