// The local clock: the date and the time of day to the hundredth.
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
};

}  // namespace merivand
