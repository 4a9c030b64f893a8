// A printed page as plain data, for a printer that draws its pages itself (a
// PDF): text lines from the top of the page and, under them, a code of
// square modules. The platform draws it; the core only fills it in.
#pragma once

#include <string>
#include <vector>

#include "contracts/qr_codes.h"

namespace merivand {

// The widest code a drawn page takes, quiet zone included: modules of 0.5 mm
// in a code 70 mm wide. Smaller codes get bigger modules, up to 1 mm.
inline constexpr int kDrawnCodeModules = 140;

struct DrawnPage {
  // The printer lines, code page 437, without their line ends.
  std::vector<std::string> lines;
  // A code under the lines, drawn with square modules and its quiet zone;
  // size 0: none.
  QrSymbol code;
};

}  // namespace merivand
