// The platform parts the program runs on, by the contracts of this folder:
// what the platform implements or raises, plain data that includes nothing
// else of src/. The real program builds them over the controlling terminal
// and this machine (src/platform/); the tests build fakes.
#pragma once

#include <string>

#include "contracts/clock.h"
#include "contracts/display.h"
#include "contracts/file_system.h"
#include "contracts/keyboard.h"
#include "contracts/printer_port.h"
#include "contracts/qr_codes.h"

namespace merivand {

struct Platform {
  Display& display;
  Keyboard& keyboard;
  Clock& clock;
  FileSystem& files;
  PrinterPort& printer;
  // Standard input and output both reach a terminal: the error and break
  // reports then end with the key prompt.
  bool interactive = true;
  // Where the form file is looked for and saved.
  std::string directory = ".";
  // The maker of the QR card's code (F7); none: the card cannot be made.
  QrCodes* qrCodes = nullptr;
};

// How the program ended.
struct ProgramEnd {
  int exitCode = 0;
  // Non-zero when a signal ended it: the caller restores the terminal and
  // ends by the same signal.
  int signal = 0;
};

}  // namespace merivand
