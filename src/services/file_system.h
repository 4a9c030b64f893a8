// The seam between the file channels and the operating system's files, so
// that tests can make any call fail. Calls return -1 and set errno on failure,
// like the POSIX calls they stand for.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace merivand {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Stat(const std::string& path, struct stat* info) = 0;
  virtual int Chmod(const std::string& path, mode_t mode) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Names in a directory (without "." and ".."); false and errno on failure.
  virtual bool List(const std::string& directory, std::vector<std::string>& names) = 0;
};

// The real files of this machine.
class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Stat(const std::string& path, struct stat* info) override;
  int Chmod(const std::string& path, mode_t mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  bool List(const std::string& directory, std::vector<std::string>& names) override;
};

}  // namespace merivand
