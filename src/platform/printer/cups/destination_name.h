// A destination as the user names it: "QUEUE" or "QUEUE/INSTANCE".
#pragma once

#include <string>
#include <string_view>

namespace merivand {

struct DestinationName {
  std::string queue;
  std::string instance;  // empty when none
  bool operator==(const DestinationName&) const = default;
};

DestinationName SplitDestinationName(std::string_view name);

}  // namespace merivand
