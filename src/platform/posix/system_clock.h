// The local clock of this machine (honours TZ).
#pragma once

#include "services/clock.h"

namespace merivand {

class SystemClock final : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace merivand
