// Small helpers for the file descriptors the platform keeps.
#pragma once

namespace merivand {

// Closes `fd` if it is open and marks it closed (-1).
void CloseDescriptor(int& fd);

// A pipe whose both ends are non-blocking and closed on exec; false (errno
// set) when none can be made.
bool MakeNonBlockingPipe(int& readEnd, int& writeEnd);

}  // namespace merivand
