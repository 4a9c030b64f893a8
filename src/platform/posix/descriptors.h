// Small helpers for the file descriptors the platform keeps.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace merivand {

// Closes `fd` if it is open and marks it closed (-1).
void CloseDescriptor(int& fd);

// A pipe whose both ends are non-blocking and closed on exec; false (errno
// set) when none can be made.
bool MakeNonBlockingPipe(int& readEnd, int& writeEnd);

// write(2) that reports a vanished reader as EPIPE without the SIGPIPE that
// would end the program.
ssize_t WriteWithoutSigpipe(int fd, std::string_view bytes);

}  // namespace merivand
