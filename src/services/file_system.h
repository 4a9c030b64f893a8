// The seam between the file channels and the operating system's files, so
// that tests can make any call fail. Calls return -1 and set errno on failure
// (errno values as <cerrno> names them), like the calls they stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace merivand {

// What a file is opened for.
enum class OpenMode : std::uint8_t {
  kRead,             // an existing file, for reading
  kProbeWrite,       // an existing file, for writing, changing nothing
  kCreateExclusive,  // a new file that must not exist yet, for writing
  kDirectory,        // a directory, to sync it
};

enum class FileType : std::uint8_t { kRegular, kDirectory, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  // The permission bits (0777 of the mode).
  unsigned permissions = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // `permissions`: the bits of a file created, before the umask.
  virtual int Open(const std::string& path, OpenMode mode, unsigned permissions = 0) = 0;
  virtual std::int64_t Read(int fd, void* buffer, std::size_t size) = 0;
  // Goes on after a partial write: a short count means the rest could not be stored.
  virtual std::int64_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Stat(const std::string& path, FileStatus& status) = 0;
  virtual int Chmod(const std::string& path, unsigned permissions) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Names in a directory (without "." and ".."); false and errno on failure.
  virtual bool List(const std::string& directory, std::vector<std::string>& names) = 0;
};

}  // namespace merivand
