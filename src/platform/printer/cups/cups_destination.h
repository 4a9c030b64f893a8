// The destination a spooler job goes to, found as lp finds it: LPDEST,
// PRINTER, the user's and the system's lpoptions (Default, and Dest lines
// with their options), then the scheduler's default; "QUEUE/INSTANCE" names
// an instance with its own saved options.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printer/cups/cups_connection.h"

namespace merivand {

// A destination as the user names it: "QUEUE" or "QUEUE/INSTANCE".
struct DestinationName {
  std::string queue;
  std::string instance;  // empty when none
  bool operator==(const DestinationName&) const = default;
};

DestinationName SplitDestinationName(std::string_view name);

struct CupsDestination {
  std::string queue;
  std::string instance;
  bool accepting = true;
  bool stopped = false;
  // What the user saved for it: every one goes with the job.
  std::vector<std::pair<std::string, std::string>> options;
};

enum class DestinationLookup { Found, NoAnswer, NoDefault, Unknown };

// Looks up `name` (empty: the default destination) over `connection`, an
// open one, whose deadline bounds every request. An unknown one leaves its
// name in `found.queue`.
DestinationLookup FindDestination(CupsConnection& connection, std::string_view name, CupsDestination& found);

// Whether an option of a destination is one the user saved, not a state the
// scheduler reports along with it.
bool IsSavedOption(std::string_view name);

}  // namespace merivand
