// The maker of the QR codes that the card is drawn with. The platform's maker
// loads its library the first time a code is made, so nothing of it is paid
// for before then.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace merivand {

// The error-correction levels, from the lowest (about 7% of the code may be
// lost) to the highest (about 30%).
enum class QrLevel : std::uint8_t { L, M, Q, H };

// The modules of a code, `size` by `size`, row by row from the top.
struct QrSymbol {
  int size = 0;
  std::vector<bool> dark;
  bool Dark(int row, int column) const {
    return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) + static_cast<std::size_t>(column)];
  }
};

class QrCodes {
 public:
  enum class Outcome : std::uint8_t { Made, TooMuch, NoLibrary };
  virtual ~QrCodes() = default;
  // The smallest code that holds `text` at `level`, as one run of bytes: the
  // text is code page 437 and goes into the code as UTF-8, every byte as its
  // character on the screen, except CR and LF, which stay line ends.
  // TooMuch when no code holds it; NoLibrary when the library is missing.
  virtual Outcome Make(std::string_view text, QrLevel level, QrSymbol& symbol) = 0;
};

}  // namespace merivand
