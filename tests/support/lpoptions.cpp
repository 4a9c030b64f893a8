/*
 * Builds the paths of lpoptions files and writes one from a list of entries, replacing what the
 * file held before.
 */
#include "support/lpoptions.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace merivand::testing {

std::string UserLpoptions(const std::string& home) { return home + "/.cups/lpoptions"; }

std::string SystemLpoptions(const std::string& serverRoot) { return serverRoot + "/lpoptions"; }

void WriteLpoptions(const std::string& path, const std::vector<LpoptionsLine>& lines) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::trunc);
  for (const LpoptionsLine& line : lines) {
    out << (line.isDefault ? "Default " : "Dest ") << line.destination;
    for (const std::string& option : line.options) out << " " << option;
    out << "\n";
  }
  // Closing flushes the text, so a write that fails only then, as on a full disk, is caught by the
  // check too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace merivand::testing
