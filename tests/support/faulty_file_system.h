// The real files of this machine, with chosen calls made to fail, for tests of
// every failure path:
//
//   FaultyFileSystem fs;
//   fs.Fail(FileCall::kWrite, ENOSPC, 2);         // the 2nd Write from now fails
//   fs.Fail(FileCall::kRename, EACCES);           // the next Rename fails
//   fs.Fail(FileCall::kOpen, EMFILE, 1, ".tmp");  // the next Open of a path holding ".tmp"
//   fs.Fail(FileCall::kSync, EIO, 0);             // every Sync from now on
//   fs.ShortWrite(1, 100);                        // the next Write stores 100 bytes, returns 100
//   fs.WithoutUnnamedFiles();                     // as on a file system without them
//   fs.NoRoomPast(636, "MeriVand");               // a full disk: no file there grows past 636 bytes
//
// Each fault counts the calls of its kind that match its path part (empty:
// every call), from the moment it is set. The path of a call on a descriptor
// is the one it was opened with (an unnamed file's: its directory, until Link
// names it); a name in a folder is the folder's path, "/" and the name
// (OpenIn is an Open); Rename matches on either name. A failed call does
// nothing (Close still closes, as Linux does) and returns -1 (List: false)
// with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "contracts/file_system.h"
#include "platform/posix/posix_file_system.h"

namespace merivand::testing {

enum class FileCall {
  kOpen,
  kRead,
  kWrite,
  kWriteAt,
  kSync,
  kClose,
  kStat,      // by path
  kStatOpen,  // by descriptor
  kReadLink,
  kSetBlocking,
  kSetOwner,
  kSetPermissions,
  kReserve,
  kTruncate,
  kLink,
  kLock,
  kRename,
  kRemove,
  kList,
};

class FaultyFileSystem final : public FileSystem {
 public:
  // The `nth` matching call fails with `error`; nth 0: every one.
  void Fail(FileCall call, int error, int nth = 1, std::string pathPart = "");
  // The `nth` matching Write stores its first `stored` bytes and returns that count.
  void ShortWrite(int nth, std::size_t stored, std::string pathPart = "");
  // A full disk for the files whose path holds `pathPart`: a Write or
  // WriteAt stores only what lies within the first `size` bytes of the file
  // (a short count; ENOSPC when nothing), and reserving more fails with ENOSPC.
  void NoRoomPast(std::int64_t size, std::string pathPart = "");
  void ClearFaults() {
    faults_.clear();
    roomLimits_.clear();
  }
  // Opening an unnamed file fails with EOPNOTSUPP (not counted as a fault).
  void WithoutUnnamedFiles() { unnamed_ = false; }

  // How many calls of a kind were made, failed ones included.
  int Count(FileCall call) const;
  // How many descriptors it opened are still open.
  std::size_t OpenDescriptors() const { return paths_.size(); }
  // The size asked for by each Write, in order.
  const std::vector<std::size_t>& WriteSizes() const { return writeSizes_; }

  int Open(const std::string& path, OpenMode mode, unsigned permissions) override;
  int OpenIn(int folder, const std::string& name, OpenMode mode, unsigned permissions) override;
  std::int64_t Read(int fd, void* buffer, std::size_t size) override;
  std::int64_t Write(int fd, const void* data, std::size_t size) override;
  std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Stat(const std::string& path, FileStatus& status) override;
  int Stat(int fd, FileStatus& status) override;
  int ReadLink(int fd, std::string& target) override;
  unsigned User() override { return real_.User(); }
  int SetBlocking(int fd) override;
  int SetOwner(int fd, unsigned owner, unsigned group) override;
  int SetPermissions(int fd, unsigned permissions) override;
  int Reserve(int fd, std::int64_t size) override;
  int Truncate(int fd, std::int64_t size) override;
  int Link(int fd, int folder, const std::string& name) override;
  int Lock(int fd) override;
  int Rename(int folder, const std::string& from, const std::string& to) override;
  int Remove(int folder, const std::string& name) override;
  bool List(int folder, std::vector<std::string>& names) override;

 private:
  struct Fault {
    FileCall call;
    int error;
    int nth;
    std::string pathPart;
    bool shortWrite = false;
    std::size_t stored = 0;
    int seen = 0;
  };
  // The fault that this call triggers, if any; counts the call.
  const Fault* Triggered(FileCall call, const std::string& path, const std::string& other = "");
  // Sets errno for a failing call and says whether it fails.
  bool Fails(FileCall call, const std::string& path, const std::string& other = "");
  std::string PathOf(int fd) const;
  // The path of `name` in the folder open on `folder`.
  std::string PathIn(int folder, const std::string& name) const;
  // How many of `size` bytes at `offset` fit on the full disk (`size` when it is not full there).
  std::size_t Room(int fd, std::int64_t offset, std::size_t size) const;

  PosixFileSystem real_;
  std::vector<Fault> faults_;
  std::map<FileCall, int> counts_;
  std::map<int, std::string> paths_;
  std::vector<std::size_t> writeSizes_;
  std::map<std::string, std::int64_t> roomLimits_;
  bool unnamed_ = true;
};

}  // namespace merivand::testing
