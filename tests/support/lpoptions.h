// The spooler client's lpoptions files, as lpoptions writes them: the user's
// default destination and every destination's saved options.
#pragma once

#include <string>
#include <vector>

namespace merivand::testing {

struct LpoptionsLine {
  // "QUEUE" or "QUEUE/INSTANCE".
  std::string destination;
  // A "Default" line (the default destination, with its options) rather
  // than a "Dest" line.
  bool isDefault = false;
  // "NAME=VALUE" each, e.g. "media=Letter", "sides=two-sided-long-edge".
  std::vector<std::string> options;
};

// HOME/.cups/lpoptions: the user's file.
std::string UserLpoptions(const std::string& home);
// DIR/lpoptions: the system's file for a client whose CUPS_SERVERROOT is DIR.
std::string SystemLpoptions(const std::string& serverRoot);

// Writes the file (and its directory), one line for each entry; throws when it cannot.
void WriteLpoptions(const std::string& path, const std::vector<LpoptionsLine>& lines);

}  // namespace merivand::testing
