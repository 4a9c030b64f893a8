/*
 * Forwards file calls to the real file system and, after each call defined here, records which
 * names and bytes of one directory would outlast a crash. Two maps hold that durable state: names
 * to file identities, and identities to bytes. Only the constructor and a successful Sync change
 * them, so a write or rename alters the real directory at once but reaches the recorded images
 * after the matching Sync. Step joins the two maps into an image and hands the call's result on.
 */
#include "support/crashing_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_dir.h"

namespace merivand::testing {

namespace {

std::string Descriptor(int fd) { return "fd " + std::to_string(fd); }

}  // namespace

// The path is resolved so that Open and OpenIn can compare it as text with the resolved path of a
// directory they open, even one reached through a symbolic link.
CrashingFileSystem::CrashingFileSystem(std::string directory)
    : directory_(std::filesystem::weakly_canonical(directory).string()) {
  // Names come first, since the bytes are read by name but kept by identity: two hard links to one
  // file share an entry. Both maps must be filled before Step takes the first image from them.
  durableNames_ = NamesNow();
  for (const auto& [name, id] : durableNames_) durableBytes_[id] = ReadWholeFile(directory_ + "/" + name).value_or("");
  Step("the start", 0);
}

std::map<std::string, CrashingFileSystem::FileId> CrashingFileSystem::NamesNow() const {
  std::map<std::string, FileId> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    struct stat info {};
    // lstat does not follow a symbolic link, so links are left out along with directories. An
    // entry that vanished since it was listed is skipped too.
    if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      names[entry.path().filename().string()] = {info.st_dev, info.st_ino};
    }
  }
  return names;
}

template <typename Result>
Result CrashingFileSystem::Step(const std::string& call, Result result) {
  // Building the image may change errno, which the caller reads after a failed call, so it is kept
  // here and put back last.
  const int error = errno;
  Crash crash{call, {}};
  for (const auto& [name, id] : durableNames_) {
    // Looking up by identity lets bytes follow a file through a rename. If a.tmp is synced and
    // renamed to a, the image shows the old a until the directory is synced, then a with the bytes
    // of a.tmp.
    const auto bytes = durableBytes_.find(id);
    // A name made durable before any byte of its file was.
    crash.files[name] = bytes == durableBytes_.end() ? "" : bytes->second;
  }
  crashes_.push_back(std::move(crash));
  errno = error;
  return result;
}

int CrashingFileSystem::Open(const std::string& path, OpenMode mode, unsigned permissions) {
  if (mode == OpenMode::kCreateUnnamed && !unnamed_) {
    errno = EOPNOTSUPP;
    return Step("Open " + path, -1);
  }
  const int fd = real_.Open(path, mode, permissions);
  if (fd >= 0 && mode == OpenMode::kDirectory) {
    // Other directories are entered too, as false: Sync then knows the descriptor is no regular
    // file and leaves the durable names alone.
    directoryDescriptors_[fd] = std::filesystem::weakly_canonical(path).string() == directory_;
  }
  return Step("Open " + path, fd);
}

int CrashingFileSystem::OpenIn(int folder, const std::string& name, OpenMode mode, unsigned permissions) {
  const std::string call = "Open " + Descriptor(folder) + " " + name;
  if (mode == OpenMode::kCreateUnnamed && !unnamed_) {
    errno = EOPNOTSUPP;
    return Step(call, -1);
  }
  const int fd = real_.OpenIn(folder, name, mode, permissions);
  if (fd >= 0 && mode == OpenMode::kDirectory) {
    // The name may be relative to `folder`, so the full path is taken from the link that Linux
    // keeps for the open descriptor.
    const std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
    directoryDescriptors_[fd] = path == directory_;
  }
  return Step(call, fd);
}

int CrashingFileSystem::Sync(int fd) {
  const int result = real_.Sync(fd);
  if (result == 0) {
    if (const auto directory = directoryDescriptors_.find(fd); directory != directoryDescriptors_.end()) {
      if (directory->second) durableNames_ = NamesNow();
    } else {
      struct stat info {};
      // The whole content replaces what was stored. An unnamed file has an identity as well, so
      // its bytes wait here until Link and a directory sync give it a name.
      if (fstat(fd, &info) == 0) {
        // Read through a descriptor of its own: `fd` may be open for writing only.
        durableBytes_[{info.st_dev, info.st_ino}] = ReadWholeFile("/proc/self/fd/" + std::to_string(fd)).value_or("");
      }
    }
  }
  return Step("Sync " + Descriptor(fd), result);
}

int CrashingFileSystem::Close(int fd) {
  // Descriptor numbers are reused: a stale entry would make Sync take the next file with this
  // number for a directory.
  directoryDescriptors_.erase(fd);
  return Step("Close " + Descriptor(fd), real_.Close(fd));
}

std::int64_t CrashingFileSystem::Read(int fd, void* buffer, std::size_t size) {
  return Step("Read " + Descriptor(fd), real_.Read(fd, buffer, size));
}

std::int64_t CrashingFileSystem::Write(int fd, const void* data, std::size_t size) {
  return Step("Write " + Descriptor(fd), real_.Write(fd, data, size));
}

std::int64_t CrashingFileSystem::WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  return Step("WriteAt " + Descriptor(fd), real_.WriteAt(fd, data, size, offset));
}

int CrashingFileSystem::Stat(const std::string& path, FileStatus& status) {
  return Step("Stat " + path, real_.Stat(path, status));
}

int CrashingFileSystem::Stat(int fd, FileStatus& status) {
  return Step("Stat " + Descriptor(fd), real_.Stat(fd, status));
}

int CrashingFileSystem::ReadLink(int fd, std::string& target) {
  return Step("ReadLink " + Descriptor(fd), real_.ReadLink(fd, target));
}

int CrashingFileSystem::SetBlocking(int fd) { return Step("SetBlocking " + Descriptor(fd), real_.SetBlocking(fd)); }

int CrashingFileSystem::SetOwner(int fd, unsigned owner, unsigned group) {
  return Step("SetOwner " + Descriptor(fd), real_.SetOwner(fd, owner, group));
}

int CrashingFileSystem::SetPermissions(int fd, unsigned permissions) {
  return Step("SetPermissions " + Descriptor(fd), real_.SetPermissions(fd, permissions));
}

int CrashingFileSystem::Reserve(int fd, std::int64_t size) {
  return Step("Reserve " + Descriptor(fd), real_.Reserve(fd, size));
}

int CrashingFileSystem::Truncate(int fd, std::int64_t size) {
  return Step("Truncate " + Descriptor(fd), real_.Truncate(fd, size));
}

int CrashingFileSystem::Link(int fd, int folder, const std::string& name) {
  return Step("Link " + Descriptor(fd) + " " + Descriptor(folder) + " " + name, real_.Link(fd, folder, name));
}

int CrashingFileSystem::Lock(int fd) { return Step("Lock " + Descriptor(fd), real_.Lock(fd)); }

int CrashingFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  return Step("Rename " + Descriptor(folder) + " " + from + " " + to, real_.Rename(folder, from, to));
}

// The image keeps the removed name until the directory is synced; its bytes are still there
// because durableBytes_ holds a copy.
int CrashingFileSystem::Remove(int folder, const std::string& name) {
  return Step("Remove " + Descriptor(folder) + " " + name, real_.Remove(folder, name));
}

bool CrashingFileSystem::List(int folder, std::vector<std::string>& names) {
  return Step("List " + Descriptor(folder), real_.List(folder, names));
}

}  // namespace merivand::testing
