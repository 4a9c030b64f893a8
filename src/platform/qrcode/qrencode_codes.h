// QR codes made by libqrencode, loaded with dlopen the first time a code is
// made: the program pays nothing for it until the card is printed.
#pragma once

#include <string>
#include <string_view>

#include "contracts/qr_codes.h"

namespace merivand {

class QrencodeCodes final : public QrCodes {
 public:
  Outcome Make(std::string_view text, QrLevel level, QrSymbol& symbol) override;
  // The one the program uses.
  static QrencodeCodes& Shared();
};

// The UTF-8 text that goes into the code: every code page 437 byte as its
// character on the screen, CR and LF as they are.
std::string CodeTextOf(std::string_view cp437);

}  // namespace merivand
