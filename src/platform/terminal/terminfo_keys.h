// The key strings a terminal's terminfo entry defines, each with the key it
// means, for the key decoder to match before its built-in forms.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "contracts/keys.h"

namespace merivand {

// A string capability of the current terminfo entry (setupterm already
// called); empty when there is no entry, or it has no such string.
std::string TerminfoString(const char* name);

struct TerminfoKeys {
  // Byte string the terminal sends, and the key it means. On equal strings the first wins.
  std::vector<std::pair<std::string, KeyPress>> entries;

  // Reads the key capabilities of the current terminfo entry (setupterm was already called by the
  // caller); empty when there is no current entry.
  static TerminfoKeys FromCurrentTerminal();

  // Maps capability names (kf1, kcuu1, kUP5, ...) and their byte strings to keys. Names it does not
  // know and strings that do not start with a control byte (which would shadow typed text) are left out.
  static TerminfoKeys FromStrings(const std::vector<std::pair<std::string, std::string>>& capNameToValue);
};

}  // namespace merivand
