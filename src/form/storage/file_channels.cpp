#include "form/storage/file_channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "contracts/run_time_error.h"
#include "form/storage/durable_save.h"
#include "form/storage/errno_map.h"
#include "form/storage/form_line_reader.h"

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
  // Writing: the save the bytes go to, a block at a time.
  std::unique_ptr<DurableSave> save;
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

// What a run-time error of a file says on the cause line: what was being
// done, to which file, and why it failed ("save: ./MeriVand.Txt: no space
// left on device").
std::string Cause(std::string_view doing, std::string_view path, std::string_view why) {
  std::string cause(doing);
  cause.append(": ").append(path).append(": ").append(why);
  return cause;
}

std::string Cause(std::string_view doing, std::string_view path, int systemError) {
  return Cause(doing, path, SystemErrorText(systemError));
}

constexpr std::string_view kSaving = "save";
constexpr std::string_view kReading = "read";

// A name of a file in the directory: not empty, no folder, no NUL.
bool FileNameAllowed(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `name` in the folder `folder`, as a path: "./MeriVand.Txt".
std::string JoinPath(std::string folder, std::string_view name) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  folder.append(name);
  return folder;
}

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

  std::string PathOf(std::string_view name) const { return JoinPath(directory, name); }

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

  bool ListFolder(std::vector<std::string>& names) {
    const int folder = fs.Open(directory, OpenMode::kDirectory);
    if (folder < 0) return false;
    const bool listed = fs.List(folder, names);
    const int error = errno;
    fs.Close(folder);
    errno = error;
    return listed;
  }

  // The exact name if it is there, else a file whose name differs only in
  // ASCII case (the first in byte order), else the name as given.
  Resolved Resolve(std::string_view name, std::string_view doing, const Where& where) {
    if (!FileNameAllowed(name)) Raise(err::BadFileName, where);
    Resolved resolved{std::string(name)};
    if (fs.Stat(PathOf(name), resolved.info) == 0) {
      resolved.exists = true;
      return resolved;
    }
    // Any other failure is left to the open, which reports it.
    if (errno != ENOENT) return resolved;
    // A current folder that was removed still lists, empty, but nothing can
    // be made in it.
    if (FileStatus folder; fs.Stat(directory, folder) == 0 && folder.links == 0) {
      Raise(err::PathNotFound, Cause(doing, PathOf(name), "the folder has been removed"), where);
    }
    std::vector<std::string> names;
    if (!ListFolder(names)) {
      if (errno == ENOENT || errno == ENOTDIR) Raise(err::PathNotFound, Cause(doing, PathOf(name), errno), where);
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

  // Drops the channel's save, which closes its file: nothing of an
  // unfinished save remains, and a file to be rewritten in place is untouched.
  static void Discard(Channel& channel) { channel.save.reset(); }

  // A failed store ends the save: the file is closed and the old one stays.
  [[noreturn]] void Abandon(int channel, int number, const Where& where) {
    Channel& failed = *channels.at(channel);
    std::string cause = SaveCause(*failed.save);
    Discard(failed);
    channels.erase(channel);
    Raise(number, std::move(cause), where);
  }

  // Why a save failed, as far as the system said.
  static std::string SaveCause(const DurableSave& save) {
    if (save.SystemError() == 0) return Cause(kSaving, save.Target(), "the disk is full");
    return Cause(kSaving, save.Target(), save.SystemError());
  }

  // The error number of a block store that failed, or 0.
  static int StoreBlock(Channel& channel) {
    if (channel.used == 0) return 0;
    const int failure = channel.save->Store(std::string_view(channel.buffer.data(), channel.used));
    channel.used = 0;
    return failure;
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

  // Stores the rest and puts the new file in the old one's place. The error
  // number of the first step that failed, or 0.
  static int Commit(Channel& channel) {
    int failure = StoreBlock(channel);
    if (failure == 0) failure = channel.save->Commit();
    if (failure != 0) channel.save->Discard();
    return failure;
  }

  // Opens a file that must be a plain file: anything else is refused before
  // a byte is read or written (a named pipe would wait for ever, a device
  // give bytes for ever). The descriptor; on failure it raises.
  int OpenPlain(const std::string& path, OpenMode mode, FileStep step, FileStatus& status, const Where& where) {
    const std::string_view doing = step == FileStep::kOpenForReading ? kReading : kSaving;
    const int fd = fs.Open(path, mode);
    if (fd < 0) Raise(FileErrorNumber(step, errno), Cause(doing, path, errno), where);
    int number = 0;
    std::string cause;
    if (fs.Stat(fd, status) != 0 || fs.SetBlocking(fd) != 0) {
      number = FileErrorNumber(step, errno);
      cause = Cause(doing, path, errno);
    } else if (status.type != FileType::kRegular) {
      number = RefusalOf(status.type, step);
      cause = Cause(doing, path, "not a plain file");
    }
    if (number == 0) return fd;
    fs.Close(fd);
    Raise(number, std::move(cause), where);
  }

  // A folder that others may write (world- or group-writable), or that
  // belongs to another user: someone else may put names there.
  bool SharedFolder(int folder) {
    FileStatus status;
    if (fs.Stat(folder, status) != 0) return true;
    constexpr unsigned kOthersWrite = 0022;
    return (status.permissions & kOthersWrite) != 0 || status.owner != fs.User();
  }

  // Where a save of `name` in the folder open on `folder` goes: the plain
  // file of that name, opened (not followed) and checked on its descriptor,
  // or a new file; a symbolic link there is read and its target taken in
  // turn, from the target's own folder. A link in a folder that others may
  // write is followed only when the user running the program made it (the
  // kernel's rule for sticky folders, in every folder others can write), so
  // that one planted by someone else never leads the save into a file of
  // this user's; there, too, a form that another user owns is refused rather
  // than written through. The save owns `folder` from here on; it raises.
  std::unique_ptr<DurableSave> Target(int folder, std::string folderPath, std::string name, const Where& where) {
    // As many links as the kernel follows in one path.
    constexpr int kMostLinks = 40;
    for (int hop = 0;; ++hop) {
      const std::string path = JoinPath(folderPath, name);
      const auto refuse = [&](int number, std::string_view why) {
        fs.Close(folder);
        Raise(number, Cause(kSaving, path, why), where);
      };
      const auto failed = [&](int error) {
        fs.Close(folder);
        Raise(FileErrorNumber(FileStep::kOpenForWriting, error), Cause(kSaving, path, error), where);
      };
      if (hop > kMostLinks) failed(ELOOP);
      const bool shared = SharedFolder(folder);
      const int existing = fs.OpenIn(folder, name, OpenMode::kWriteExisting);
      if (existing >= 0) {
        FileStatus old;
        std::string why;
        if (fs.Stat(existing, old) != 0 || fs.SetBlocking(existing) != 0) {
          const int error = errno;
          fs.Close(existing);
          failed(error);
        }
        // A read-only file is refused as it always was, though the rename
        // could replace it; so is anything that is not a plain file.
        if (old.type != FileType::kRegular) {
          why = "not a plain file";
        } else if ((old.permissions & kWriteBits) == 0) {
          why = "read-only file";
        } else if (shared && old.owner != fs.User()) {
          why = "a form another user owns, in a folder others may write";
        }
        if (!why.empty()) {
          fs.Close(existing);
          refuse(err::PathFileAccessError, why);
        }
        auto save = std::make_unique<DurableSave>(fs, folder, std::move(folderPath), std::move(name), random);
        if (const int failure = save->Over(existing, old, shared); failure != 0) {
          Raise(failure, SaveCause(*save), where);
        }
        return save;
      }
      if (errno == ENOENT) {
        auto save = std::make_unique<DurableSave>(fs, folder, std::move(folderPath), std::move(name), random);
        if (const int number = save->Create(kNewFileMode); number != 0) Raise(number, SaveCause(*save), where);
        return save;
      }
      if (errno == EISDIR) refuse(err::PathFileAccessError, "not a plain file");
      if (errno != ELOOP) failed(errno);
      // A symbolic link: its owner and its target, from the link itself.
      const int link = fs.OpenIn(folder, name, OpenMode::kLink);
      if (link < 0) failed(errno);
      FileStatus made;
      std::string target;
      int error = 0;
      if (fs.Stat(link, made) != 0) {
        error = errno;
      } else if (made.type == FileType::kLink && fs.ReadLink(link, target) != 0) {
        error = errno;
      }
      fs.Close(link);
      if (error != 0) failed(error);
      // Not a link any more: the name changed under the save; it is looked up again.
      if (made.type != FileType::kLink) continue;
      if (shared && made.owner != fs.User()) {
        refuse(err::PathFileAccessError, "a link another user made, in a folder others may write");
      }
      const std::size_t slash = target.rfind('/');
      std::string next = slash == std::string::npos ? target : target.substr(slash + 1);
      if (next.empty() || next == "." || next == "..") refuse(err::PathFileAccessError, "not a plain file");
      if (slash != std::string::npos) {
        const std::string towards = slash == 0 ? "/" : target.substr(0, slash);
        const int further = fs.OpenIn(folder, towards, OpenMode::kDirectory);
        if (further < 0) failed(errno);
        fs.Close(folder);
        folder = further;
        folderPath = towards.front() == '/' ? towards : JoinPath(folderPath, towards);
      }
      name = std::move(next);
    }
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
      Impl::Discard(*channel);
    } else {
      impl_->fs.Close(channel->fd);
    }
  }
}

bool FileChannels::PlainFileExists(std::string_view name) {
  if (!FileNameAllowed(name)) return false;
  // The file the open would choose. A missing one is no error; only a folder
  // that is gone or cannot be listed raises, and is no file either.
  try {
    const Resolved file = impl_->Resolve(name, kReading, Where::current());
    return file.exists && file.info.type == FileType::kRegular;
  } catch (const RunTimeError&) {
    return false;
  }
}

void FileChannels::OpenForReading(std::string_view name, int channel, const Where& where) {
  impl_->CheckFree(channel, where);
  const Resolved file = impl_->Resolve(name, kReading, where);
  const std::string path = impl_->PathOf(file.name);
  if (file.exists && file.info.type != FileType::kRegular) {
    Raise(Impl::RefusalOf(file.info.type, FileStep::kOpenForReading), Cause(kReading, path, "not a plain file"), where);
  }
  FileStatus opened;
  const int fd = impl_->OpenPlain(path, OpenMode::kRead, FileStep::kOpenForReading, opened, where);

  auto open = std::make_unique<Channel>();
  open->fd = fd;
  FileSystem* fs = &impl_->fs;
  open->reader = std::make_unique<FormLineReader>([fs, fd, path](std::span<char> block, const Where& at) {
    const std::int64_t got = fs->Read(fd, block.data(), block.size());
    if (got < 0) Raise(FileErrorNumber(FileStep::kReading, errno), Cause(kReading, path, errno), at);
    return static_cast<std::size_t>(got);
  });
  impl_->channels.emplace(channel, std::move(open));
}

void FileChannels::OpenForWriting(std::string_view name, int channel, const Where& where) {
  impl_->CheckFree(channel, where);
  const Resolved file = impl_->Resolve(name, kSaving, where);
  const int folder = impl_->fs.Open(impl_->directory, OpenMode::kDirectory);
  if (folder < 0) {
    Raise(FileErrorNumber(FileStep::kOpenForWriting, errno), Cause(kSaving, impl_->PathOf(file.name), errno), where);
  }
  auto open = std::make_unique<Channel>();
  open->writing = true;
  open->save = impl_->Target(folder, impl_->directory, file.name, where);
  impl_->channels.emplace(channel, std::move(open));
}

void FileChannels::CloseAll(const Where& where) {
  const auto channels = std::exchange(impl_->channels, {});
  int failure = 0;
  std::string cause;
  for (const auto& [number, channel] : channels) {
    if (!channel->writing) {
      impl_->fs.Close(channel->fd);
    } else if (const int result = Impl::Commit(*channel); failure == 0 && result != 0) {
      failure = result;
      cause = Impl::SaveCause(*channel->save);
    }
  }
  if (failure != 0) Raise(failure, std::move(cause), where);
}

std::string FileChannels::ReadLine(int channel, const Where& where) {
  return impl_->Get(channel, false, where).reader->ReadLine(where);
}

bool FileChannels::ReadLinePart(int channel, std::string& piece, std::size_t limit, const Where& where) {
  return impl_->Get(channel, false, where).reader->ReadLinePart(piece, limit, where);
}

bool FileChannels::ReadLineHead(int channel, std::string& head, std::size_t limit, const Where& where) {
  if (ReadLinePart(channel, head, limit, where)) return true;
  std::string dropped;
  do {
    dropped.clear();
  } while (!ReadLinePart(channel, dropped, limit, where));
  return false;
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
