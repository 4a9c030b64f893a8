// The rewrite of a file in place, for a save that cannot replace the file
// (a second name, a folder that may not be written, an owner that cannot be
// given): the old file takes the new bytes, and a rewrite that cannot finish
// (a full disk, a failing device) leaves the old bytes as they were.
#pragma once

#include <cstdint>
#include <string_view>

#include "contracts/file_system.h"

namespace merivand {

// Gives the file open on `fd` (for reading and writing, at its start), of
// `oldSize` bytes, the content `bytes`, and syncs it. Room for all of it is
// reserved before the first old byte changes; where the file system cannot
// reserve, the part past the old end is written first, so that it takes the
// new room while every old byte is still there. The old bytes that the new
// ones cover are read first and put back when a later step fails, so after
// any failure the file holds the old content whole. 0, or the run-time
// error number of the step that failed, with the system's error number in
// `systemError` (0 for a short write).
int RewriteInPlace(FileSystem& fs, int fd, std::int64_t oldSize, std::string_view bytes, int& systemError);

}  // namespace merivand
