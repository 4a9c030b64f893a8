#include "form/storage/in_place_rewrite.h"

#include <algorithm>
#include <cerrno>

#include "contracts/run_time_error.h"
#include "form/storage/errno_map.h"

namespace merivand {

namespace {

// The error number of a write that stored fewer than `size` bytes, or 0.
int Stored(std::int64_t stored, std::size_t size, int& systemError) {
  if (stored < 0) {
    systemError = errno;
    return FileErrorNumber(FileStep::kStoring, systemError);
  }
  return static_cast<std::size_t>(stored) == size ? 0 : err::DiskFull;
}

int Failed(int& systemError) {
  systemError = errno;
  return FileErrorNumber(FileStep::kStoring, systemError);
}

}  // namespace

int RewriteInPlace(FileSystem& fs, int fd, std::int64_t oldSize, std::string_view bytes, int& systemError) {
  systemError = 0;
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (fs.Reserve(fd, size) != 0 && errno != EOPNOTSUPP) return Failed(systemError);
  if (size > oldSize) {
    const auto tail = static_cast<std::size_t>(size - oldSize);
    const int failure = Stored(fs.WriteAt(fd, bytes.data() + oldSize, tail, oldSize), tail, systemError);
    if (failure != 0) {
      // What did fit past the old end goes again; the old bytes were not touched.
      fs.Truncate(fd, oldSize);
      return failure;
    }
  }
  const auto head = static_cast<std::size_t>(std::min(size, oldSize));
  if (const int failure = Stored(fs.WriteAt(fd, bytes.data(), head, 0), head, systemError); failure != 0) {
    return failure;
  }
  if (fs.Truncate(fd, size) != 0) return Failed(systemError);
  // EINVAL: a file system that cannot sync; the bytes are stored all the same.
  if (fs.Sync(fd) != 0 && errno != EINVAL) return Failed(systemError);
  return 0;
}

}  // namespace merivand
