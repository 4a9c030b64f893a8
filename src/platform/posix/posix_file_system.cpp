#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
      return O_RDWR | O_NOCTTY | O_NONBLOCK;
    case OpenMode::kCreateExclusive:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY;
    case OpenMode::kCreateUnnamed:
      return O_WRONLY | O_TMPFILE;
    case OpenMode::kDirectory:
      return O_RDONLY | O_DIRECTORY | O_NOCTTY;
    case OpenMode::kLink:
      return O_PATH | O_NOFOLLOW;
  }
  return O_RDONLY | O_NOCTTY;
}

void Fill(const struct stat& info, FileStatus& status) {
  // Only StatLink can yield kLink, since stat follows links to their target.
  status.type = S_ISREG(info.st_mode)   ? FileType::kRegular
                : S_ISDIR(info.st_mode) ? FileType::kDirectory
                : S_ISLNK(info.st_mode) ? FileType::kLink
                                        : FileType::kOther;
  // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: 04755 becomes
  // 0755.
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

namespace {

// A folder, to look names up in and to sync it; one that may be searched
// but not read is still a folder to save in (only its listing and its sync,
// both best effort, are then refused).
int OpenFolder(int at, const std::string& path) {
  int fd;
  do {
    fd = ::openat(at, path.c_str(), FlagsOf(OpenMode::kDirectory) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EACCES) fd = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace

int PosixFileSystem::Open(const std::string& path, OpenMode openMode, unsigned permissions) {
  if (openMode == OpenMode::kDirectory) return OpenFolder(AT_FDCWD, path);
  const int flags = FlagsOf(openMode);
  const auto mode = static_cast<mode_t>(permissions);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// Kernels before 5.6 have no openat2; once it is known missing it is not asked again.
std::atomic<bool> noOpenat2{false};

// One name in the folder, never through a symbolic link, never out of the
// folder: openat2 refuses every link and ".." on the way; openat with
// O_NOFOLLOW refuses a link at the name, where the kernel has no openat2
// (or a filter refuses it), and the name holds no "/" that could lead on.
int OpenBeneath(int folder, const std::string& name, int flags, mode_t mode) {
  if (name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  if (!noOpenat2.load()) {
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    if (errno == ENOSYS) noOpenat2.store(true);
  }
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int PosixFileSystem::OpenIn(int folder, const std::string& name, OpenMode openMode, unsigned permissions) {
  const int flags = FlagsOf(openMode) | O_CLOEXEC;
  const auto mode = static_cast<mode_t>(permissions);
  if (openMode == OpenMode::kDirectory) return OpenFolder(folder, name);
  const int fd = OpenBeneath(folder, name, flags, mode);
  // A file this user may write but not read: still one a replacement can
  // take the place of (only a rewrite in place needs to read it back).
  if (fd < 0 && errno == EACCES && openMode == OpenMode::kWriteExisting) {
    return OpenBeneath(folder, name, (flags & ~O_RDWR) | O_WRONLY, mode);
  }
  return fd;
}

// May return fewer bytes than asked for; 0 is the end of the data.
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

// Leaves the descriptor's file position alone; each further part goes to `offset` plus what is
// already stored.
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

int PosixFileSystem::ReadLink(int fd, std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      target = std::move(text);
      return 0;
    }
    text.resize(text.size() * 2);
  }
}

// The effective user, which is the one new files belong to.
unsigned PosixFileSystem::User() { return ::geteuid(); }

// Undoes the O_NONBLOCK that Open sets for kRead and kWriteExisting. The flags are read first so
// that the others survive.
int PosixFileSystem::SetBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int PosixFileSystem::SetOwner(int fd, unsigned owner, unsigned group) {
  return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

// Unlike the mode given to Open, these bits are not reduced by the umask.
int PosixFileSystem::SetPermissions(int fd, unsigned permissions) {
  return ::fchmod(fd, static_cast<mode_t>(permissions));
}

int PosixFileSystem::Reserve(int fd, std::int64_t size) {
  // fallocate rejects a length of 0 with EINVAL, so nothing to reserve counts as success.
  if (size <= 0) return 0;
  // KEEP_SIZE sets blocks aside without changing the size that Stat reports.
  const int r = Retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); });
  // A kernel without the call and a file system without support look alike to the caller.
  if (r != 0 && errno == ENOSYS) errno = EOPNOTSUPP;
  return r;
}

int PosixFileSystem::Truncate(int fd, std::int64_t size) {
  return Retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

// Through /proc, which needs no privilege; without /proc, by the descriptor
// itself, which needs the right to search any directory.
int PosixFileSystem::Link(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
}

// Does not wait: a lock held elsewhere fails at once with EWOULDBLOCK. The lock lasts until the
// open file is closed.
int PosixFileSystem::Lock(int fd) {
  return Retried([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

int PosixFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str());
}

int PosixFileSystem::Remove(int folder, const std::string& name) { return ::unlinkat(folder, name.c_str(), 0); }

bool PosixFileSystem::List(int folder, std::vector<std::string>& names) {
  // The listing takes a descriptor of its own: the folder's stays open.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
  if (!dir) {
    ::close(own);
    return false;
  }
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
