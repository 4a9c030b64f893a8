#include "form/storage/durable_save.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "contracts/run_time_error.h"
#include "form/storage/in_place_rewrite.h"

namespace merivand {

namespace {

constexpr std::size_t kTemporaryLetters = 6;
constexpr int kNameAttempts = 100;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string TemporaryStem(std::string_view target) { return "." + std::string(NameOf(target)) + ".tmp"; }

// A refusal that a file rewritten in place gets round: the directory may not
// be written, or the old file's owner not given to a new one (which is also
// what a folder where only owners may rename comes to: only the superuser
// could give the owner, and the superuser may rename there).
bool RefusedHere(int errnoValue) { return errnoValue == EACCES || errnoValue == EPERM; }

// Where only a rewrite in place can save (PrepareReplacement).
constexpr int kOnlyInPlace = -1;

}  // namespace

DurableSave::DurableSave(FileSystem& fs, std::string target, std::mt19937& random)
    : fs_(fs), name_(NameOf(target)), target_(std::move(target)), random_(random) {
  folder_ = fs_.Open(DirectoryOf(target_), OpenMode::kDirectory);
  if (folder_ < 0) folderError_ = errno;
}

DurableSave::DurableSave(FileSystem& fs, int folder, std::string folderPath, std::string name, std::mt19937& random)
    : fs_(fs), folder_(folder), name_(std::move(name)), random_(random) {
  target_ = std::move(folderPath);
  if (target_.empty() || target_.back() != '/') target_.push_back('/');
  target_ += name_;
}

DurableSave::~DurableSave() {
  Discard();
  if (folder_ >= 0) fs_.Close(folder_);
}

int DurableSave::FolderOpen() {
  if (folder_ >= 0) return 0;
  errno = folderError_;
  return Failed(FileStep::kOpenForWriting);
}

bool DurableSave::IsReplacementName(std::string_view name, std::string_view target) {
  const std::string stem = TemporaryStem(target);
  return name.size() == stem.size() + kTemporaryLetters && name.starts_with(stem);
}

int DurableSave::Failed(FileStep step) {
  systemError_ = errno;
  return FileErrorNumber(step, systemError_);
}

std::string DurableSave::RandomName() {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name = TemporaryStem(name_);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name.push_back(kLetters[pick(random_)]);
  return name;
}

// The replacement, in the target's directory so that the rename stays in
// one. Unnamed where the file system allows: a save killed before the commit
// then leaves nothing behind. Locked, so that a later save can tell a
// replacement left by a killed save from one still being written.
int DurableSave::CreateReplacement(unsigned mode) {
  fd_ = fs_.OpenIn(folder_, ".", OpenMode::kCreateUnnamed, mode);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      temporary_ = RandomName();
      fd_ = fs_.OpenIn(folder_, temporary_, OpenMode::kCreateExclusive, mode);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) temporary_.clear();
  }
  if (fd_ < 0) return -1;
  fs_.Lock(fd_);  // best effort: unlocked, it only looks left over
  return 0;
}

int DurableSave::Create(unsigned permissions) {
  if (const int failure = FolderOpen(); failure != 0) return failure;
  if (CreateReplacement(permissions) != 0) return Failed(FileStep::kOpenForWriting);
  return 0;
}

int DurableSave::Over(int existing, const FileStatus& old, bool sharedFolder) {
  if (const int failure = FolderOpen(); failure != 0) {
    fs_.Close(existing);
    return failure;
  }
  // A second name would keep the old form; so would a folder or an owner
  // that no replacement can have.
  inPlace_ = old.links > 1 && !sharedFolder;
  if (!inPlace_) {
    const int number = PrepareReplacement(old);
    inPlace_ = number == kOnlyInPlace;
    if (!inPlace_) {
      // The replacement is made, or its failure ends the save.
      fs_.Close(existing);
      return number;
    }
  }
  fd_ = existing;
  oldSize_ = old.size;
  return 0;
}

// A replacement that keeps the old file's owner, group and permission bits
// (the umask may have narrowed them). 0, kOnlyInPlace where the folder may
// not be written or the owner not kept, or the error number.
int DurableSave::PrepareReplacement(const FileStatus& old) {
  if (CreateReplacement(old.permissions) != 0) {
    return RefusedHere(errno) ? kOnlyInPlace : Failed(FileStep::kOpenForWriting);
  }
  FileStatus created;
  int failure = 0;
  if (fs_.Stat(fd_, created) != 0) {
    failure = Failed(FileStep::kOpenForWriting);
  } else if ((created.owner != old.owner || created.group != old.group) &&
             fs_.SetOwner(fd_, old.owner, old.group) != 0) {
    failure = RefusedHere(errno) ? kOnlyInPlace : Failed(FileStep::kOpenForWriting);
  }
  if (failure == 0 && fs_.SetPermissions(fd_, old.permissions) != 0) failure = Failed(FileStep::kOpenForWriting);
  if (failure != 0) Discard();
  return failure;
}

int DurableSave::Store(std::string_view bytes) {
  if (inPlace_) {
    staged_.append(bytes);
    return 0;
  }
  const std::int64_t stored = fs_.Write(fd_, bytes.data(), bytes.size());
  if (stored < 0) return Failed(FileStep::kStoring);
  if (static_cast<std::size_t>(stored) != bytes.size()) {
    // What stopped it, where the system said: the file-size limit, or a full disk.
    systemError_ = errno == EFBIG ? EFBIG : 0;
    return err::DiskFull;
  }
  return 0;
}

// Gives an unnamed replacement its name beside the target.
int DurableSave::NameReplacement() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = RandomName();
    if (fs_.Link(fd_, folder_, name) == 0) {
      temporary_ = name;
      return 0;
    }
    if (errno != EEXIST) return Failed(FileStep::kStoring);
  }
  errno = EEXIST;
  return Failed(FileStep::kStoring);
}

int DurableSave::Commit() {
  int failure = 0;
  if (inPlace_) {
    failure = RewriteInPlace(fs_, fd_, oldSize_, staged_, systemError_);
  } else if (fs_.Sync(fd_) != 0 && errno != EINVAL) {
    // EINVAL: a file system that cannot sync; the bytes are stored all the same.
    failure = Failed(FileStep::kStoring);
  } else if (temporary_.empty()) {
    failure = NameReplacement();
  }
  if (failure == 0) {
    const int closed = fs_.Close(fd_);
    fd_ = -1;
    if (closed != 0) failure = Failed(FileStep::kStoring);
  }
  if (failure == 0 && !inPlace_ && fs_.Rename(folder_, temporary_, name_) != 0) failure = Failed(FileStep::kStoring);
  if (failure != 0) {
    Discard();
    return failure;
  }
  temporary_.clear();
  // Makes the rename durable. Best effort: the new file is in place already,
  // and a directory that cannot be synced must not turn a save into a failure.
  fs_.Sync(folder_);
  RemoveLeftOvers();
  return 0;
}

void DurableSave::Discard() {
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) fs_.Remove(folder_, temporary_);
  temporary_.clear();
  staged_.clear();
}

// Replacements that killed saves left beside the target: nobody holds their
// lock. Best effort, like the directory sync. A link of that name is never
// followed, and so never leads the removal elsewhere.
void DurableSave::RemoveLeftOvers() {
  std::vector<std::string> names;
  if (!fs_.List(folder_, names)) return;
  for (const std::string& name : names) {
    if (!IsReplacementName(name, name_)) continue;
    const int fd = fs_.OpenIn(folder_, name, OpenMode::kRead);
    if (fd < 0) continue;
    FileStatus status;
    if (fs_.Stat(fd, status) == 0 && status.type == FileType::kRegular && fs_.Lock(fd) == 0) fs_.Remove(folder_, name);
    fs_.Close(fd);
  }
}

}  // namespace merivand
