#include "services/file_channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "services/durable_save.h"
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

  // Closes the channel's file and drops its save: nothing of an unfinished
  // save remains, and a file to be rewritten in place is untouched.
  void Discard(Channel& channel) {
    if (channel.save) channel.save->Discard();
    channel.save.reset();
  }

  // A failed store ends the save: the file is closed and the old one stays.
  [[noreturn]] void Abandon(int channel, int number, const Where& where) {
    Discard(*channels.at(channel));
    channels.erase(channel);
    Raise(number, where);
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
  std::string target = impl_->PathOf(file.name);
  FileSystem& fs = impl_->fs;
  if (!file.exists) {
    open->save = std::make_unique<DurableSave>(fs, std::move(target), impl_->random);
    if (const int number = open->save->Create(kNewFileMode); number != 0) Raise(number, where);
    impl_->channels.emplace(channel, std::move(open));
    return;
  }
  // A symbolic link stays: the file it leads to is the one replaced.
  std::string followed;
  if (fs.ResolveLinks(target, followed) == 0) target = followed;
  // A read-only file is refused as it always was, though the rename could
  // replace it; so is anything that is not a plain file.
  if (file.info.type != FileType::kRegular || (file.info.permissions & kWriteBits) == 0) {
    Raise(err::PathFileAccessError, where);
  }
  // Opening the old file for writing (without changing it) tells whether
  // this user may write it, and whether it is busy; in place, it is written.
  FileStatus old;
  int number = 0;
  const int existing = impl_->OpenPlain(target, OpenMode::kWriteExisting, FileStep::kOpenForWriting, old, number);
  if (existing < 0) Raise(number, where);
  open->save = std::make_unique<DurableSave>(fs, std::move(target), impl_->random);
  if (const int failure = open->save->Over(existing, old); failure != 0) Raise(failure, where);
  impl_->channels.emplace(channel, std::move(open));
}

void FileChannels::CloseAll(const Where& where) {
  const auto channels = std::exchange(impl_->channels, {});
  int failure = 0;
  for (const auto& [number, channel] : channels) {
    if (!channel->writing) {
      impl_->fs.Close(channel->fd);
    } else if (const int result = Impl::Commit(*channel); failure == 0) {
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
