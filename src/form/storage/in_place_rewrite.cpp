#include "form/storage/in_place_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <string>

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

// The first `size` bytes of the file, read from its start; false when fewer came.
bool ReadHead(FileSystem& fs, int fd, std::size_t size, std::string& head) {
  head.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = fs.Read(fd, head.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = EIO;  // the file is shorter than its size said
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The old content back, after the new bytes were (partly) written: its
// head, and its size. Best effort: the failure that led here is reported.
void PutBack(FileSystem& fs, int fd, const std::string& oldHead, std::int64_t oldSize) {
  fs.WriteAt(fd, oldHead.data(), oldHead.size(), 0);
  fs.Truncate(fd, oldSize);
  fs.Sync(fd);
}

}  // namespace

int RewriteInPlace(FileSystem& fs, int fd, std::int64_t oldSize, std::string_view bytes, int& systemError) {
  systemError = 0;
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (fs.Reserve(fd, size) != 0 && errno != EOPNOTSUPP) return Failed(systemError);
  const auto head = static_cast<std::size_t>(std::min(size, oldSize));
  std::string oldHead;
  if (!ReadHead(fs, fd, head, oldHead)) return Failed(systemError);
  if (size > oldSize) {
    const auto tail = static_cast<std::size_t>(size - oldSize);
    const int failure = Stored(fs.WriteAt(fd, bytes.data() + oldSize, tail, oldSize), tail, systemError);
    if (failure != 0) {
      // What did fit past the old end goes again; the old bytes were not touched.
      fs.Truncate(fd, oldSize);
      return failure;
    }
  }
  int failure = Stored(fs.WriteAt(fd, bytes.data(), head, 0), head, systemError);
  if (failure == 0 && fs.Truncate(fd, size) != 0) failure = Failed(systemError);
  // EINVAL: a file system that cannot sync; the bytes are stored all the same.
  if (failure == 0 && fs.Sync(fd) != 0 && errno != EINVAL) failure = Failed(systemError);
  if (failure != 0) PutBack(fs, fd, oldHead, oldSize);
  return failure;
}

}  // namespace merivand
