#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace merivand {

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool MakeNonBlockingPipe(int& readEnd, int& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readEnd = ends[0];
  writeEnd = ends[1];
  return true;
}

}  // namespace merivand
