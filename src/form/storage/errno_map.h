// Which run-time error number a failed file call raises. The same errno can
// mean different things depending on the step: ENOENT opening for reading is a
// missing file (53), opening for writing a missing directory (76).
#pragma once

#include <string>

namespace merivand {

enum class FileStep {
  kOpenForReading,
  kOpenForWriting,
  kReading,  // fetching a block of a file open for reading
  kStoring,  // storing a block, syncing, closing and renaming a saved file
};

int FileErrorNumber(FileStep step, int errnoValue);

// The system's own words for an errno value, as a cause line says them:
// "no space left on device".
std::string SystemErrorText(int errnoValue);

}  // namespace merivand
