/*
 * Passes file calls on to the real file system unless a fault set by the test applies. Each call
 * works out its path and goes through Triggered, which counts it and picks the fault, if any.
 * Paths of descriptors come from paths_, which Open, OpenIn and Link fill and Close empties, so
 * its size is also the number still open. The full disk is kept apart from the faults: Room works
 * out how much fits, and Write, WriteAt and Reserve ask it once no fault has struck.
 */
#include "support/faulty_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace merivand::testing {

void FaultyFileSystem::Fail(FileCall call, int error, int nth, std::string pathPart) {
  // A fault stays in the list after it strikes; its own count has then passed `nth`, so it does
  // not strike again unless `nth` is 0.
  faults_.push_back({call, error, nth, std::move(pathPart)});
}

void FaultyFileSystem::ShortWrite(int nth, std::size_t stored, std::string pathPart) {
  // The error of 0 is not used, because Write looks at the short write flag first.
  faults_.push_back({FileCall::kWrite, 0, nth, std::move(pathPart), true, stored});
}

// A second limit for the same path part replaces the first.
void FaultyFileSystem::NoRoomPast(std::int64_t size, std::string pathPart) { roomLimits_[std::move(pathPart)] = size; }

std::size_t FaultyFileSystem::Room(int fd, std::int64_t offset, std::size_t size) const {
  const std::string path = PathOf(fd);
  std::size_t room = size;
  for (const auto& [part, limit] : roomLimits_) {
    if (!part.empty() && path.find(part) == std::string::npos) continue;
    // The tightest matching limit wins. With a limit of 636, 100 bytes at offset 600 have room for
    // 36. Past the limit the difference is negative and must be raised to 0 before the cast, which
    // would turn it into a huge size.
    room = std::min(room, static_cast<std::size_t>(std::max<std::int64_t>(0, limit - offset)));
  }
  return room;
}

int FaultyFileSystem::Count(FileCall call) const {
  const auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

// The pointer returned points into faults_, so it holds only until a fault is added or the list is
// cleared.
const FaultyFileSystem::Fault* FaultyFileSystem::Triggered(FileCall call, const std::string& path,
                                                           const std::string& other) {
  ++counts_[call];
  const Fault* hit = nullptr;
  for (Fault& fault : faults_) {
    if (fault.call != call) continue;
    const bool matches = fault.pathPart.empty() || path.find(fault.pathPart) != std::string::npos ||
                         (!other.empty() && other.find(fault.pathPart) != std::string::npos);
    if (!matches) continue;
    // Counting goes on after a hit, so that later faults see this call too. With faults set for
    // the 1st and 2nd Write, the first call brings both counts to 1 and the second call strikes
    // the second fault; stopping at the hit would delay that to the third.
    ++fault.seen;
    if (hit == nullptr && (fault.nth == 0 ? fault.seen >= 1 : fault.seen == fault.nth)) hit = &fault;
  }
  return hit;
}

// Counts the call even when it does not fail, so it must run once for each call.
bool FaultyFileSystem::Fails(FileCall call, const std::string& path, const std::string& other) {
  const Fault* fault = Triggered(call, path, other);
  if (fault == nullptr) return false;
  errno = fault->error;
  return true;
}

std::string FaultyFileSystem::PathOf(int fd) const {
  const auto found = paths_.find(fd);
  // An unknown descriptor has an empty path, which matches just the faults and limits set without
  // a path part.
  return found == paths_.end() ? std::string() : found->second;
}

std::string FaultyFileSystem::PathIn(int folder, const std::string& name) const {
  std::string path = PathOf(folder);
  // The folder itself, which is also how an unnamed file opened at "." gets its directory as its
  // path.
  if (name == ".") return path;
  // An absolute name stands on its own, as it does for openat.
  if (!name.empty() && name.front() == '/') return name;
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + name;
}

int FaultyFileSystem::OpenIn(int folder, const std::string& name, OpenMode mode, unsigned permissions) {
  const std::string path = PathIn(folder, name);
  // Refused before Fails is reached, so neither Count nor a waiting fault's own count moves.
  if (mode == OpenMode::kCreateUnnamed && !unnamed_) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (Fails(FileCall::kOpen, path)) return -1;
  const int fd = real_.OpenIn(folder, name, mode, permissions);
  if (fd >= 0) paths_[fd] = path;
  return fd;
}

int FaultyFileSystem::Open(const std::string& path, OpenMode mode, unsigned permissions) {
  if (mode == OpenMode::kCreateUnnamed && !unnamed_) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (Fails(FileCall::kOpen, path)) return -1;
  const int fd = real_.Open(path, mode, permissions);
  if (fd >= 0) paths_[fd] = path;
  return fd;
}

std::int64_t FaultyFileSystem::Read(int fd, void* buffer, std::size_t size) {
  if (Fails(FileCall::kRead, PathOf(fd))) return -1;
  return real_.Read(fd, buffer, size);
}

std::int64_t FaultyFileSystem::Write(int fd, const void* data, std::size_t size) {
  writeSizes_.push_back(size);
  // Triggered is used instead of Fails because a short write is a fault that still succeeds.
  const Fault* fault = Triggered(FileCall::kWrite, PathOf(fd));
  if (fault == nullptr) {
    // Seeking by 0 from the current position reads the offset without moving it.
    const std::size_t room = Room(fd, lseek(fd, 0, SEEK_CUR), size);
    // A write of 0 bytes needs no room and goes through. Otherwise a partial fit gives a short
    // count, and the next Write, now at the limit, gets ENOSPC.
    if (room == 0 && size > 0) {
      errno = ENOSPC;
      return -1;
    }
    return real_.Write(fd, data, room);
  }
  if (!fault->shortWrite) {
    errno = fault->error;
    return -1;
  }
  // Stores no more than was asked for, even when the fault allows more.
  return real_.Write(fd, data, fault->stored < size ? fault->stored : size);
}

std::int64_t FaultyFileSystem::WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  if (Fails(FileCall::kWriteAt, PathOf(fd))) return -1;
  const std::size_t room = Room(fd, offset, size);
  if (room == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  return real_.WriteAt(fd, data, room, offset);
}

int FaultyFileSystem::Sync(int fd) {
  if (Fails(FileCall::kSync, PathOf(fd))) return -1;
  return real_.Sync(fd);
}

int FaultyFileSystem::Close(int fd) {
  // The path is taken before its entry goes, as the fault is matched on it.
  const std::string path = PathOf(fd);
  paths_.erase(fd);
  const Fault* fault = Triggered(FileCall::kClose, path);
  // The real descriptor is closed even when a fault strikes, so none leaks. errno is set
  // afterwards, since the real call may change it.
  const int result = real_.Close(fd);
  if (fault == nullptr) return result;
  errno = fault->error;
  return -1;
}

int FaultyFileSystem::Stat(const std::string& path, FileStatus& status) {
  if (Fails(FileCall::kStat, path)) return -1;
  return real_.Stat(path, status);
}

int FaultyFileSystem::Stat(int fd, FileStatus& status) {
  if (Fails(FileCall::kStatOpen, PathOf(fd))) return -1;
  return real_.Stat(fd, status);
}

int FaultyFileSystem::ReadLink(int fd, std::string& target) {
  if (Fails(FileCall::kReadLink, PathOf(fd))) return -1;
  return real_.ReadLink(fd, target);
}

int FaultyFileSystem::SetBlocking(int fd) {
  if (Fails(FileCall::kSetBlocking, PathOf(fd))) return -1;
  return real_.SetBlocking(fd);
}

int FaultyFileSystem::SetOwner(int fd, unsigned owner, unsigned group) {
  if (Fails(FileCall::kSetOwner, PathOf(fd))) return -1;
  return real_.SetOwner(fd, owner, group);
}

int FaultyFileSystem::SetPermissions(int fd, unsigned permissions) {
  if (Fails(FileCall::kSetPermissions, PathOf(fd))) return -1;
  return real_.SetPermissions(fd, permissions);
}

int FaultyFileSystem::Reserve(int fd, std::int64_t size) {
  if (Fails(FileCall::kReserve, PathOf(fd))) return -1;
  // Measured from offset 0 and granted whole or not at all: under a limit of 636, reserving 636
  // passes and 637 fails.
  if (size > 0 && Room(fd, 0, static_cast<std::size_t>(size)) < static_cast<std::size_t>(size)) {
    errno = ENOSPC;
    return -1;
  }
  return real_.Reserve(fd, size);
}

int FaultyFileSystem::Truncate(int fd, std::int64_t size) {
  if (Fails(FileCall::kTruncate, PathOf(fd))) return -1;
  return real_.Truncate(fd, size);
}

int FaultyFileSystem::Link(int fd, int folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (Fails(FileCall::kLink, PathOf(fd), path)) return -1;
  const int result = real_.Link(fd, folder, name);
  // Later calls on this descriptor match the new name from here on; a failed link leaves the old
  // path in place.
  if (result == 0) paths_[fd] = path;
  return result;
}

int FaultyFileSystem::Lock(int fd) {
  if (Fails(FileCall::kLock, PathOf(fd))) return -1;
  return real_.Lock(fd);
}

int FaultyFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  // Descriptors already open on the renamed file keep their old path in paths_, so later faults on
  // them still match by that.
  if (Fails(FileCall::kRename, PathIn(folder, from), PathIn(folder, to))) return -1;
  return real_.Rename(folder, from, to);
}

int FaultyFileSystem::Remove(int folder, const std::string& name) {
  if (Fails(FileCall::kRemove, PathIn(folder, name))) return -1;
  return real_.Remove(folder, name);
}

bool FaultyFileSystem::List(int folder, std::vector<std::string>& names) {
  if (Fails(FileCall::kList, PathOf(folder))) return false;
  return real_.List(folder, names);
}

}  // namespace merivand::testing
