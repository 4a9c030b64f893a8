/*
 * Passes file operations straight to the system calls and hands back their results, with errno
 * left for the caller to read on failure. It keeps no state: a descriptor from Open belongs to the
 * caller until it goes to Close. Opening, reading, writing and syncing start again when a signal
 * interrupts them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "services/file_system.h"

namespace merivand {

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from leaking into a program started later; `mode` counts only
    // when the flags create a file.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t PosixFileSystem::Read(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    // May return fewer bytes than asked; 0 is the end of the file.
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Goes on after a partial write, so a short count means the rest could not be
// stored (the file system is full, typically).
ssize_t PosixFileSystem::Write(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // With nothing stored the error itself is returned; later, 4096 of 10000 bytes stored gives
      // 4096.
      if (done == 0) return -1;
      break;
    }
    // No progress and no error: going on could loop forever.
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

int PosixFileSystem::Stat(const std::string& path, struct stat* info) { return ::stat(path.c_str(), info); }

int PosixFileSystem::Chmod(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode); }

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

int PosixFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()); }

bool PosixFileSystem::List(const std::string& directory, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return false;
  names.clear();
  for (;;) {
    // A null entry means the end or an error, and only errno tells which, so it is cleared before
    // each read.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
}

}  // namespace merivand
