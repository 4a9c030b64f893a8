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
  // An existing file, for reading. The open never waits (a named pipe without
  // a writer, a device): the caller checks what it opened, then SetBlocking.
  kRead,
  kWriteExisting,    // an existing file, for writing, changing nothing yet; like kRead, never waits
  kCreateExclusive,  // a new file that must not exist yet, for writing
  // A new file without a name in the directory `path`, for writing; Link
  // names it. EOPNOTSUPP (or EISDIR) where the file system has no such files.
  kCreateUnnamed,
  kDirectory,  // a directory, to sync it
};

enum class FileType : std::uint8_t { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  // The permission bits (0777 of the mode).
  unsigned permissions = 0;
  unsigned owner = 0;
  unsigned group = 0;
  // How many names the file has.
  std::uint64_t links = 1;
  std::int64_t size = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // `permissions`: the bits of a file created, before the umask.
  virtual int Open(const std::string& path, OpenMode mode, unsigned permissions = 0) = 0;
  virtual std::int64_t Read(int fd, void* buffer, std::size_t size) = 0;
  // Goes on after a partial write: a short count means the rest could not be stored.
  virtual std::int64_t Write(int fd, const void* data, std::size_t size) = 0;
  // The same at `offset`, leaving the file's position as it was.
  virtual std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  // Follows symbolic links.
  virtual int Stat(const std::string& path, FileStatus& status) = 0;
  virtual int Stat(int fd, FileStatus& status) = 0;
  // The name itself: a symbolic link is not followed, but told (kLink).
  virtual int StatLink(const std::string& path, FileStatus& status) = 0;
  // The user the program runs as, as file owners are numbered.
  virtual unsigned User() = 0;
  // Reads and writes on `fd` wait again (after an open that did not).
  virtual int SetBlocking(int fd) = 0;
  virtual int SetOwner(int fd, unsigned owner, unsigned group) = 0;
  virtual int SetPermissions(int fd, unsigned permissions) = 0;
  // Room on the disk for the first `size` bytes, without changing the file's
  // size or content. EOPNOTSUPP where the file system cannot reserve.
  virtual int Reserve(int fd, std::int64_t size) = 0;
  virtual int Truncate(int fd, std::int64_t size) = 0;
  // Gives a file opened with kCreateUnnamed the name `path` (which must not exist).
  virtual int Link(int fd, const std::string& path) = 0;
  // Takes the file's exclusive lock without waiting (EWOULDBLOCK when another
  // holds it); it is held until the descriptor is closed, or the process ends.
  virtual int Lock(int fd) = 0;
  // The path with every symbolic link in it followed.
  virtual int ResolveLinks(const std::string& path, std::string& resolved) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Names in a directory (without "." and ".."); false and errno on failure.
  virtual bool List(const std::string& directory, std::vector<std::string>& names) = 0;
};

}  // namespace merivand
