#include "services/file_channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "services/errno_map.h"
#include "services/form_line_reader.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
constexpr int kLastColumn = 255;
constexpr std::size_t kBlockSize = FormLineReader::kBlockSize;
constexpr unsigned kWriteBits = 0222;
constexpr unsigned kNewFileMode = 0666;  // narrowed by the umask

struct Channel {
  bool writing = false;
  int fd = -1;
  std::unique_ptr<FormLineReader> reader;
  // Writing: the file the save replaces (its links followed), and either a
  // replacement beside it, renamed over it at the close, or, where it cannot
  // be replaced so, the file itself, rewritten in place at the close.
  std::string target;
  // The replacement's name; empty while it has none (an unnamed file).
  std::string temporary;
  bool inPlace = false;
  // In place: the file's size before the save, and every byte of the new form.
  std::int64_t oldSize = 0;
  std::string staged;
  std::array<char, kBlockSize> buffer{};
  std::size_t used = 0;
  int column = 1;
};

// The file a name stands for in the directory.
struct Resolved {
  std::string name;
  bool exists = false;
  FileStatus info{};
};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A replacement's name: "." + the file's name + ".tmp" + six letters.
std::string TemporaryStem(const std::string& target) { return "." + NameOf(target) + ".tmp"; }
constexpr std::size_t kTemporaryLetters = 6;

bool IsTemporaryOf(const std::string& name, const std::string& stem) {
  return name.size() == stem.size() + kTemporaryLetters && name.starts_with(stem);
}

// A refusal that a file rewritten in place gets round: the directory may not
// be written, or the old file's owner not given to a new one (which is also
// what a folder where only owners may rename comes to: only the superuser
// could give the owner, and the superuser may rename there).
bool RefusedHere(int errnoValue) { return errnoValue == EACCES || errnoValue == EPERM; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

struct FileChannels::Impl {
  Impl(FileSystem& files, std::string dir) : fs(files), directory(dir.empty() ? "." : std::move(dir)) {}

  FileSystem& fs;
  std::string directory;
  std::map<int, std::unique_ptr<Channel>> channels;
  std::mt19937 random{std::random_device{}()};

  std::string PathOf(std::string_view name) const {
    std::string path = directory;
    if (path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
  }

  void CheckFree(int channel, const Where& where) const {
    if (channel < kFirstChannel || channel > kLastChannel || channels.contains(channel)) {
      Raise(err::IllegalFunctionCall, where);
    }
  }

  Channel& Get(int channel, bool writing, const Where& where) {
    const auto found = channels.find(channel);
    if (found == channels.end() || found->second->writing != writing) Raise(err::IllegalFunctionCall, where);
    return *found->second;
  }

  // The exact name if it is there, else a file whose name differs only in
  // ASCII case (the first in byte order), else the name as given.
  Resolved Resolve(std::string_view name, const Where& where) {
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      Raise(err::BadFileName, where);
    }
    Resolved resolved{std::string(name)};
    if (fs.Stat(PathOf(name), resolved.info) == 0) {
      resolved.exists = true;
      return resolved;
    }
    // Any other failure is left to the open, which reports it.
    if (errno != ENOENT) return resolved;
    std::vector<std::string> names;
    if (!fs.List(directory, names)) {
      if (errno == ENOENT || errno == ENOTDIR) Raise(err::PathNotFound, where);
      return resolved;
    }
    std::vector<std::string> variants;
    for (std::string& other : names) {
      if (SameIgnoringCase(other, name)) variants.push_back(std::move(other));
    }
    if (variants.empty()) return resolved;
    std::sort(variants.begin(), variants.end());
    const bool exact = std::find(variants.begin(), variants.end(), resolved.name) != variants.end();
    if (!exact) resolved.name = variants.front();
    resolved.exists = fs.Stat(PathOf(resolved.name), resolved.info) == 0;
    return resolved;
  }

  std::string RandomName(const std::string& target) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = DirectoryOf(target) + "/" + TemporaryStem(target);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name.push_back(kLetters[pick(random)]);
    return name;
  }

  // The replacement, in the target's directory so that the rename stays in
  // one. Unnamed where the file system allows: a save killed before the close
  // then leaves nothing behind. Locked, so that a later save can tell a
  // replacement left by a killed save from one still being written.
  int CreateReplacement(Channel& channel, unsigned mode) {
    channel.fd = fs.Open(DirectoryOf(channel.target), OpenMode::kCreateUnnamed, mode);
    if (channel.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        channel.temporary = RandomName(channel.target);
        channel.fd = fs.Open(channel.temporary, OpenMode::kCreateExclusive, mode);
        if (channel.fd >= 0 || errno != EEXIST) break;
      }
      if (channel.fd < 0) channel.temporary.clear();
    }
    if (channel.fd >= 0) fs.Lock(channel.fd);  // best effort: unlocked, it only looks left over
    return channel.fd;
  }

  // A replacement that keeps the old file's owner, group and permission bits
  // (the umask may have narrowed them). 0, kOnlyInPlace where the folder may
  // not be written or the owner not kept, or the error number.
  static constexpr int kOnlyInPlace = -1;
  int PrepareReplacement(Channel& channel, const FileStatus& old) {
    if (CreateReplacement(channel, old.permissions) < 0) {
      return RefusedHere(errno) ? kOnlyInPlace : FileErrorNumber(FileStep::kOpenForWriting, errno);
    }
    FileStatus created;
    int failure = 0;
    if (fs.Stat(channel.fd, created) != 0) {
      failure = FileErrorNumber(FileStep::kOpenForWriting, errno);
    } else if ((created.owner != old.owner || created.group != old.group) &&
               fs.SetOwner(channel.fd, old.owner, old.group) != 0) {
      failure = RefusedHere(errno) ? kOnlyInPlace : FileErrorNumber(FileStep::kOpenForWriting, errno);
    }
    if (failure == 0 && fs.SetPermissions(channel.fd, old.permissions) != 0) {
      failure = FileErrorNumber(FileStep::kOpenForWriting, errno);
    }
    if (failure != 0) Discard(channel);
    return failure;
  }

  // Gives an unnamed replacement its name beside the target; 0 or errno.
  int NameReplacement(Channel& channel) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = RandomName(channel.target);
      if (fs.Link(channel.fd, name) == 0) {
        channel.temporary = name;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  // Closes the channel's file and removes its replacement: nothing of an
  // unfinished save remains, and a file to be rewritten in place is untouched.
  void Discard(Channel& channel) {
    if (channel.fd >= 0) fs.Close(channel.fd);
    channel.fd = -1;
    if (!channel.temporary.empty()) fs.Remove(channel.temporary);
    channel.temporary.clear();
  }

  // A failed store ends the save: the file is closed and the old one stays.
  [[noreturn]] void Abandon(int channel, int number, const Where& where) {
    Discard(*channels.at(channel));
    channels.erase(channel);
    Raise(number, where);
  }

  // The error number of a block store that failed, or 0. In place, the
  // blocks are kept until the close.
  int StoreBlock(Channel& channel) {
    if (channel.used == 0) return 0;
    if (channel.inPlace) {
      channel.staged.append(channel.buffer.data(), channel.used);
      channel.used = 0;
      return 0;
    }
    const std::int64_t stored = fs.Write(channel.fd, channel.buffer.data(), channel.used);
    if (stored < 0) return FileErrorNumber(FileStep::kStoring, errno);
    if (static_cast<std::size_t>(stored) != channel.used) return err::DiskFull;
    channel.used = 0;
    return 0;
  }

  void Put(int number, Channel& channel, std::string_view bytes, const Where& where) {
    for (const char c : bytes) {
      channel.buffer[channel.used++] = c;
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '\r') {
        channel.column = 1;
      } else if (byte >= 32) {
        ++channel.column;
      }
      if (channel.used == channel.buffer.size()) {
        if (const int failure = StoreBlock(channel); failure != 0) Abandon(number, failure, where);
      }
    }
  }

  // Stores the rest, syncs and puts the new file in the old one's place. The
  // error number of the first step that failed, or 0.
  int Commit(Channel& channel) {
    int failure = channel.inPlace ? RewriteInPlace(channel) : Replace(channel);
    if (failure == 0) {
      const int closed = fs.Close(channel.fd);
      channel.fd = -1;
      if (closed != 0) failure = FileErrorNumber(FileStep::kStoring, errno);
    }
    if (failure == 0 && !channel.inPlace && fs.Rename(channel.temporary, channel.target) != 0) {
      failure = FileErrorNumber(FileStep::kStoring, errno);
    }
    if (failure != 0) {
      Discard(channel);
      return failure;
    }
    channel.temporary.clear();
    SyncDirectory(DirectoryOf(channel.target));
    RemoveLeftOvers(channel.target);
    return 0;
  }

  // The replacement stored, synced and named, ready for the rename.
  int Replace(Channel& channel) {
    int failure = StoreBlock(channel);
    if (failure == 0) failure = Synced(channel.fd);
    if (failure == 0 && channel.temporary.empty()) {
      if (const int error = NameReplacement(channel); error != 0) failure = FileErrorNumber(FileStep::kStoring, error);
    }
    return failure;
  }

  // The old file takes the new form. Room for all of it is reserved before
  // the first old byte changes, so that a full disk leaves the old form as it
  // was. Where the file system cannot reserve, the part past the old end is
  // written first: it takes the new room while every old byte is still there.
  int RewriteInPlace(Channel& channel) {
    StoreBlock(channel);
    const std::string& bytes = channel.staged;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (fs.Reserve(channel.fd, size) != 0 && errno != EOPNOTSUPP) return FileErrorNumber(FileStep::kStoring, errno);
    const std::int64_t old = channel.oldSize;
    if (size > old) {
      const auto tail = static_cast<std::size_t>(size - old);
      const std::int64_t stored = fs.WriteAt(channel.fd, bytes.data() + old, tail, old);
      if (stored != static_cast<std::int64_t>(tail)) {
        const int failure = stored < 0 ? FileErrorNumber(FileStep::kStoring, errno) : err::DiskFull;
        fs.Truncate(channel.fd, old);
        return failure;
      }
    }
    const auto head = static_cast<std::size_t>(std::min(size, old));
    const std::int64_t stored = fs.WriteAt(channel.fd, bytes.data(), head, 0);
    if (stored < 0) return FileErrorNumber(FileStep::kStoring, errno);
    if (static_cast<std::size_t>(stored) != head) return err::DiskFull;
    if (fs.Truncate(channel.fd, size) != 0) return FileErrorNumber(FileStep::kStoring, errno);
    return Synced(channel.fd);
  }

  // EINVAL: a file system that cannot sync; the bytes are stored all the same.
  int Synced(int fd) {
    if (fs.Sync(fd) != 0 && errno != EINVAL) return FileErrorNumber(FileStep::kStoring, errno);
    return 0;
  }

  // Makes the rename durable. Best effort: the new file is in place already,
  // and a directory that cannot be synced must not turn a save into a failure.
  void SyncDirectory(const std::string& path) {
    const int fd = fs.Open(path, OpenMode::kDirectory);
    if (fd < 0) return;
    fs.Sync(fd);
    fs.Close(fd);
  }

  // Replacements that killed saves left beside the target: nobody holds
  // their lock. Best effort, like the directory sync.
  void RemoveLeftOvers(const std::string& target) {
    const std::string folder = DirectoryOf(target);
    const std::string stem = TemporaryStem(target);
    std::vector<std::string> names;
    if (!fs.List(folder, names)) return;
    for (const std::string& name : names) {
      if (!IsTemporaryOf(name, stem)) continue;
      const std::string path = folder + "/" + name;
      const int fd = fs.Open(path, OpenMode::kRead);
      if (fd < 0) continue;
      FileStatus status;
      if (fs.Stat(fd, status) == 0 && status.type == FileType::kRegular && fs.Lock(fd) == 0) fs.Remove(path);
      fs.Close(fd);
    }
  }

  // Opens a file that must be a plain file: anything else is refused before
  // a byte is read or written (a named pipe would wait for ever, a device
  // give bytes for ever). The descriptor, or -1 with the error number.
  int OpenPlain(const std::string& path, OpenMode mode, FileStep step, FileStatus& status, int& number) {
    const int fd = fs.Open(path, mode);
    if (fd < 0) {
      number = FileErrorNumber(step, errno);
      return -1;
    }
    number = 0;
    if (fs.Stat(fd, status) != 0 || fs.SetBlocking(fd) != 0) {
      number = FileErrorNumber(step, errno);
    } else if (status.type != FileType::kRegular) {
      number = RefusalOf(status.type, step);
    }
    if (number == 0) return fd;
    fs.Close(fd);
    return -1;
  }

  // What opening something other than a plain file raises: a directory is
  // refused access, as its open would be; anything else reads as missing.
  static int RefusalOf(FileType type, FileStep step) {
    if (type == FileType::kDirectory || step == FileStep::kOpenForWriting) return err::PathFileAccessError;
    return err::FileNotFound;
  }
};

FileChannels::FileChannels(FileSystem& fs, std::string directory)
    : impl_(std::make_unique<Impl>(fs, std::move(directory))) {}

// Without a CloseAll nothing is committed: an unfinished save is dropped, and
// a file to be rewritten in place stays as it was.
FileChannels::~FileChannels() {  // NOLINT(modernize-use-equals-default): it closes and discards
  for (auto& [number, channel] : impl_->channels) {
    if (channel->writing) {
      impl_->Discard(*channel);
    } else {
      impl_->fs.Close(channel->fd);
    }
  }
}

void FileChannels::OpenForReading(std::string_view name, int channel, const Where& where) {
  impl_->CheckFree(channel, where);
  const Resolved file = impl_->Resolve(name, where);
  if (file.exists && file.info.type != FileType::kRegular) {
    Raise(Impl::RefusalOf(file.info.type, FileStep::kOpenForReading), where);
  }
  FileStatus opened;
  int number = 0;
  const int fd = impl_->OpenPlain(impl_->PathOf(file.name), OpenMode::kRead, FileStep::kOpenForReading, opened, number);
  if (fd < 0) Raise(number, where);

  auto open = std::make_unique<Channel>();
  open->fd = fd;
  FileSystem* fs = &impl_->fs;
  open->reader = std::make_unique<FormLineReader>([fs, fd](std::span<char> block, const Where& at) {
    const std::int64_t got = fs->Read(fd, block.data(), block.size());
    if (got < 0) Raise(FileErrorNumber(FileStep::kReading, errno), at);
    return static_cast<std::size_t>(got);
  });
  impl_->channels.emplace(channel, std::move(open));
}

void FileChannels::OpenForWriting(std::string_view name, int channel, const Where& where) {
  impl_->CheckFree(channel, where);
  const Resolved file = impl_->Resolve(name, where);
  auto open = std::make_unique<Channel>();
  open->writing = true;
  open->target = impl_->PathOf(file.name);
  if (!file.exists) {
    if (impl_->CreateReplacement(*open, kNewFileMode) < 0)
      Raise(FileErrorNumber(FileStep::kOpenForWriting, errno), where);
    impl_->channels.emplace(channel, std::move(open));
    return;
  }
  FileSystem& fs = impl_->fs;
  // A symbolic link stays: the file it leads to is the one replaced.
  std::string followed;
  if (fs.ResolveLinks(open->target, followed) == 0) open->target = followed;
  // A read-only file is refused as it always was, though the rename could
  // replace it; so is anything that is not a plain file.
  if (file.info.type != FileType::kRegular || (file.info.permissions & kWriteBits) == 0) {
    Raise(err::PathFileAccessError, where);
  }
  // Opening the old file for writing (without changing it) tells whether
  // this user may write it, and whether it is busy; in place, it is written.
  FileStatus old;
  int number = 0;
  const int existing = impl_->OpenPlain(open->target, OpenMode::kWriteExisting, FileStep::kOpenForWriting, old, number);
  if (existing < 0) Raise(number, where);

  // A second name would keep the old form.
  open->inPlace = old.links > 1;
  if (!open->inPlace) {
    number = impl_->PrepareReplacement(*open, old);
    if (number == Impl::kOnlyInPlace) {
      open->inPlace = true;
    } else if (number != 0) {
      fs.Close(existing);
      Raise(number, where);
    }
  }
  if (open->inPlace) {
    open->fd = existing;
    open->oldSize = old.size;
  } else {
    fs.Close(existing);
  }
  impl_->channels.emplace(channel, std::move(open));
}

void FileChannels::CloseAll(const Where& where) {
  const auto channels = std::exchange(impl_->channels, {});
  int failure = 0;
  for (const auto& [number, channel] : channels) {
    if (!channel->writing) {
      impl_->fs.Close(channel->fd);
    } else if (const int result = impl_->Commit(*channel); failure == 0) {
      failure = result;
    }
  }
  if (failure != 0) Raise(failure, where);
}

std::string FileChannels::ReadLine(int channel, const Where& where) {
  return impl_->Get(channel, false, where).reader->ReadLine(where);
}

bool FileChannels::EndOfData(int channel, const Where& where) {
  return impl_->Get(channel, false, where).reader->EndOfData(where);
}

void FileChannels::Write(int channel, std::string_view bytes, const Where& where) {
  impl_->Put(channel, impl_->Get(channel, true, where), bytes, where);
}

void FileChannels::AdvanceToColumn(int channel, int column, const Where& where) {
  Channel& open = impl_->Get(channel, true, where);
  if (column < 1 || column > kLastColumn) Raise(err::IllegalFunctionCall, where);
  if (open.column > column) impl_->Put(channel, open, "\r\n", where);
  impl_->Put(channel, open, std::string(static_cast<std::size_t>(column - open.column), ' '), where);
}

}  // namespace merivand
