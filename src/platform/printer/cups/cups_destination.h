// The destination a spooler job goes to, found as lp finds it: LPDEST,
// PRINTER, the user's and the system's lpoptions (Default, and Dest lines
// with their options), then the scheduler's default; "QUEUE/INSTANCE" names
// an instance with its own saved options.
#pragma once

#include <optional>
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
  // Who named it when the setting did not: "LPDEST", "PRINTER", or the
  // lpoptions file whose Default line it is; empty otherwise.
  std::string namedBy;
  std::string instance;
  bool accepting = true;
  bool stopped = false;
  // What the user saved for it: every one goes with the job.
  std::vector<std::pair<std::string, std::string>> options;
};

enum class DestinationLookup { Found, NoAnswer, NoDefault, Unknown };

// Looks up `name` (empty: the default destination) by name over
// `connection`, an open one, whose deadline bounds every request. An unknown
// one leaves its name, and who named it, in `found`.
DestinationLookup FindDestination(CupsConnection& connection, std::string_view name, CupsDestination& found);

// The default destination the user named, as lp takes it: LPDEST, then
// PRINTER (but "lp", which names no queue there), then the Default line of
// ~/.cups/lpoptions, then that of the system's lpoptions; nullopt when none
// names one (the scheduler's default is then taken). `namedBy` says which.
struct NamedDefault {
  std::string name;
  std::string namedBy;
};
std::optional<NamedDefault> UserNamedDefault();

// The queue's URI on the scheduler, its name percent-encoded (a name may be
// UTF-8).
std::string QueueUri(std::string_view queue);

// Whether an option of a destination is one the user saved, not a state the
// scheduler reports along with it.
bool IsSavedOption(std::string_view name);

}  // namespace merivand
