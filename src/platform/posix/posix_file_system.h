// The real files of this machine.
#pragma once

#include "services/file_system.h"

namespace merivand {

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, unsigned permissions = 0) override;
  std::int64_t Read(int fd, void* buffer, std::size_t size) override;
  std::int64_t Write(int fd, const void* data, std::size_t size) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Stat(const std::string& path, FileStatus& status) override;
  int Chmod(const std::string& path, unsigned permissions) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  bool List(const std::string& directory, std::vector<std::string>& names) override;
};

}  // namespace merivand
