#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace merivand {

namespace {

int FlagsOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY | O_NOCTTY;
    case OpenMode::kProbeWrite:
      return O_WRONLY | O_NOCTTY;
    case OpenMode::kCreateExclusive:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY;
    case OpenMode::kDirectory:
      return O_RDONLY | O_DIRECTORY | O_NOCTTY;
  }
  return O_RDONLY | O_NOCTTY;
}

}  // namespace

int PosixFileSystem::Open(const std::string& path, OpenMode openMode, unsigned permissions) {
  const int flags = FlagsOf(openMode);
  const auto mode = static_cast<mode_t>(permissions);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::int64_t PosixFileSystem::Read(int fd, void* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Goes on after a partial write, so a short count means the rest could not be
// stored (the file system is full, typically).
std::int64_t PosixFileSystem::Write(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int PosixFileSystem::Sync(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Not retried: on Linux the descriptor is gone even when close is interrupted.
int PosixFileSystem::Close(int fd) {
  const int r = ::close(fd);
  return r < 0 && errno == EINTR ? 0 : r;
}

int PosixFileSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  status.type = S_ISREG(info.st_mode)   ? FileType::kRegular
                : S_ISDIR(info.st_mode) ? FileType::kDirectory
                                        : FileType::kOther;
  status.permissions = static_cast<unsigned>(info.st_mode & 0777);
  return 0;
}

int PosixFileSystem::Chmod(const std::string& path, unsigned permissions) {
  return ::chmod(path.c_str(), static_cast<mode_t>(permissions));
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

int PosixFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()); }

bool PosixFileSystem::List(const std::string& directory, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return false;
  names.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
}

}  // namespace merivand
