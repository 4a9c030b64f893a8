// The clock of this machine: local time (honours TZ) and CLOCK_MONOTONIC.
#pragma once

#include "contracts/clock.h"

namespace merivand {

class SystemClock final : public Clock {
 public:
  LocalTime Now() override;
  std::int64_t SteadyMicros() override;
};

}  // namespace merivand
