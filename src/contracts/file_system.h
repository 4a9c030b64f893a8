// The seam between the file channels and the operating system's files, so
// that tests can make any call fail. Calls return -1 and set errno on failure
// (errno values as <cerrno> names them), like the calls they stand for.
//
// A save looks names up in a folder open on a descriptor (`folder`), never by
// a path resolved again later: what was checked is what is written.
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
  // An existing file, for writing (and, where it may be read, for reading
  // back what a rewrite in place replaces), changing nothing yet; like
  // kRead, never waits.
  kWriteExisting,
  kCreateExclusive,  // a new file that must not exist yet, for writing
  // A new file without a name in the directory `path` (OpenIn: "." of the
  // folder), for writing; Link names it. EOPNOTSUPP (or EISDIR) where the
  // file system has no such files.
  kCreateUnnamed,
  kDirectory,  // a directory, to look names up in it and to sync it
  kLink,       // OpenIn only: a symbolic link itself, for its owner (Stat) and ReadLink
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
  // `name` in the folder open on `folder`, decided and opened in one step: a
  // symbolic link there is not followed (ELOOP; kLink opens it), and the
  // name cannot lead out of the folder. kDirectory opens a folder by a path
  // from `folder` (an absolute one from the root), following its links.
  virtual int OpenIn(int folder, const std::string& name, OpenMode mode, unsigned permissions = 0) = 0;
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
  // What the link open on `fd` (OpenMode::kLink) leads to, as it was made.
  virtual int ReadLink(int fd, std::string& target) = 0;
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
  // Gives a file opened with kCreateUnnamed the name `name` in `folder` (which must not exist).
  virtual int Link(int fd, int folder, const std::string& name) = 0;
  // Takes the file's exclusive lock without waiting (EWOULDBLOCK when another
  // holds it); it is held until the descriptor is closed, or the process ends.
  virtual int Lock(int fd) = 0;
  // Within one folder: the name `to` then stands for what `from` did.
  virtual int Rename(int folder, const std::string& from, const std::string& to) = 0;
  virtual int Remove(int folder, const std::string& name) = 0;
  // Names in a folder (without "." and ".."); false and errno on failure.
  virtual bool List(int folder, std::vector<std::string>& names) = 0;
};

}  // namespace merivand
