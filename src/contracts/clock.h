// The clock: the local date and time of day, for showing, and a steady count
// of elapsed time, for every wait. The time of day may step (summer time, a
// clock set by hand or by the network); the steady count never does.
#pragma once

#include <cstdint>

namespace merivand {

struct LocalTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  // Microseconds since local midnight.
  std::int64_t microsOfDay = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Microseconds from some fixed point in the past; never goes back.
  virtual std::int64_t SteadyMicros() = 0;
};

}  // namespace merivand
