/*
 * Turns raw bytes into printable ASCII and a thrown RunTimeError into a plain number.
 */
#include "support/text.h"

#include <cstdio>

#include "contracts/run_time_error.h"

namespace merivand::testing {

std::string Escaped(std::string_view bytes) {
  std::string out;
  // Unsigned, so that byte 0x82 gives \x82: a negative char would be widened to FFFFFF82.
  for (const unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int ErrorOf(const std::function<void()>& action) {
  try {
    // An exception of another type passes through to the caller.
    action();
  } catch (const RunTimeError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace merivand::testing
