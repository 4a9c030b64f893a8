// The real files of this machine.
#pragma once

#include "contracts/file_system.h"

namespace merivand {

// Keeps no descriptor itself: the caller owns what it opens and hands it back to Close. Failures
// return -1, or false from List, with errno set.
class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, unsigned permissions = 0) override;
  // A `name` with a "/" fails with EINVAL, except for kDirectory, which follows paths and links.
  int OpenIn(int folder, const std::string& name, OpenMode mode, unsigned permissions = 0) override;
  std::int64_t Read(int fd, void* buffer, std::size_t size) override;
  // A short count is a failure part way: 100 of 300 bytes, then a full disk, returns 100 with
  // errno ENOSPC.
  std::int64_t Write(int fd, const void* data, std::size_t size) override;
  std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Stat(const std::string& path, FileStatus& status) override;
  int Stat(int fd, FileStatus& status) override;
  int ReadLink(int fd, std::string& target) override;
  unsigned User() override;
  int SetBlocking(int fd) override;
  int SetOwner(int fd, unsigned owner, unsigned group) override;
  int SetPermissions(int fd, unsigned permissions) override;
  int Reserve(int fd, std::int64_t size) override;
  int Truncate(int fd, std::int64_t size) override;
  int Link(int fd, int folder, const std::string& name) override;
  // Never waits: a lock held elsewhere fails at once with EWOULDBLOCK.
  int Lock(int fd) override;
  int Rename(int folder, const std::string& from, const std::string& to) override;
  int Remove(int folder, const std::string& name) override;
  bool List(int folder, std::vector<std::string>& names) override;
};

}  // namespace merivand
