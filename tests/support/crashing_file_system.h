// The real files of one directory, with what a power cut would leave of them
// taken after every call: the bytes of each file as its last Sync stored
// them, under the names the directory's last Sync made durable. A write not
// yet synced is lost, and so is a name given, changed or removed (Link,
// Rename, Remove, a new file) since the directory was last synced.
//
//   CrashingFileSystem files(dir.Path());
//   ... a save through `files` ...
//   for (const auto& crash : files.Crashes()) Check(crash.files.at("MeriVand.Txt"));
//
// The files the directory holds when the object is made count as durable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contracts/file_system.h"
#include "platform/posix/posix_file_system.h"

namespace merivand::testing {

class CrashingFileSystem final : public FileSystem {
 public:
  explicit CrashingFileSystem(std::string directory);

  // What the directory would hold after a crash: its files' names and bytes.
  using Image = std::map<std::string, std::string>;
  struct Crash {
    // The call the crash came after ("Sync /tmp/d/x"); "the start" for the first.
    std::string after;
    Image files;
  };
  // A crash before the first call, and one after each call, in order.
  const std::vector<Crash>& Crashes() const { return crashes_; }

  // Opening an unnamed file fails with EOPNOTSUPP, as on a file system without them.
  void WithoutUnnamedFiles() { unnamed_ = false; }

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
  // A file by its device and inode number, whatever names it has.
  using FileId = std::pair<dev_t, ino_t>;

  // The directory's regular files now, by name.
  std::map<std::string, FileId> NamesNow() const;
  // Takes the crash after `call`; passes its result through.
  template <typename Result>
  Result Step(const std::string& call, Result result);

  PosixFileSystem real_;
  std::string directory_;
  bool unnamed_ = true;
  // Descriptors opened on the directory itself, whose Sync makes its names durable.
  std::map<int, bool> directoryDescriptors_;
  std::map<std::string, FileId> durableNames_;
  std::map<FileId, std::string> durableBytes_;
  std::vector<Crash> crashes_;
};

}  // namespace merivand::testing
