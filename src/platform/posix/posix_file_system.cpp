#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace merivand {

namespace {

int FlagsOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      // A named pipe would wait for a writer (for reading: a reader), a
      // serial line for its carrier.
      return O_RDONLY | O_NOCTTY | O_NONBLOCK;
    case OpenMode::kWriteExisting:
      return O_WRONLY | O_NOCTTY | O_NONBLOCK;
    case OpenMode::kCreateExclusive:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY;
    case OpenMode::kCreateUnnamed:
      return O_WRONLY | O_TMPFILE;
    case OpenMode::kDirectory:
      return O_RDONLY | O_DIRECTORY | O_NOCTTY;
  }
  return O_RDONLY | O_NOCTTY;
}

void Fill(const struct stat& info, FileStatus& status) {
  status.type = S_ISREG(info.st_mode)   ? FileType::kRegular
                : S_ISDIR(info.st_mode) ? FileType::kDirectory
                : S_ISLNK(info.st_mode) ? FileType::kLink
                                        : FileType::kOther;
  status.permissions = static_cast<unsigned>(info.st_mode & 0777);
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.links = info.st_nlink;
  status.size = info.st_size;
}

template <typename Call>
int Retried(Call call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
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
// stored (the file system is full, typically), errno saying why. `store(done)`
// writes from byte `done` on.
template <typename Store>
static std::int64_t StoreAll(std::size_t size, Store store) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = store(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (n == 0) {
      errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::int64_t PosixFileSystem::Write(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  return StoreAll(size, [&](size_t done) { return ::write(fd, bytes + done, size - done); });
}

std::int64_t PosixFileSystem::WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  return StoreAll(size, [&](size_t done) {
    return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int PosixFileSystem::Sync(int fd) {
  return Retried([fd] { return ::fsync(fd); });
}

// Not retried: on Linux the descriptor is gone even when close is interrupted.
int PosixFileSystem::Close(int fd) {
  const int r = ::close(fd);
  return r < 0 && errno == EINTR ? 0 : r;
}

int PosixFileSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  Fill(info, status);
  return 0;
}

int PosixFileSystem::Stat(int fd, FileStatus& status) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  Fill(info, status);
  return 0;
}

int PosixFileSystem::StatLink(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  Fill(info, status);
  return 0;
}

unsigned PosixFileSystem::User() { return ::geteuid(); }

int PosixFileSystem::SetBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int PosixFileSystem::SetOwner(int fd, unsigned owner, unsigned group) {
  return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

int PosixFileSystem::SetPermissions(int fd, unsigned permissions) {
  return ::fchmod(fd, static_cast<mode_t>(permissions));
}

int PosixFileSystem::Reserve(int fd, std::int64_t size) {
  if (size <= 0) return 0;
  const int r = Retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); });
  if (r != 0 && errno == ENOSYS) errno = EOPNOTSUPP;
  return r;
}

int PosixFileSystem::Truncate(int fd, std::int64_t size) {
  return Retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

// Through /proc, which needs no privilege; without /proc, by the descriptor
// itself, which needs the right to search any directory.
int PosixFileSystem::Link(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

int PosixFileSystem::Lock(int fd) {
  return Retried([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

int PosixFileSystem::ResolveLinks(const std::string& path, std::string& resolved) {
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  if (!real) return -1;
  resolved = real.get();
  return 0;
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
