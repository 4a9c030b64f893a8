// One file saved whole or not at all.
//
// Every name is looked up in the folder open on a descriptor, so the
// replacement, its rename and the clearing away of left-overs stay in the
// folder the save was decided in, whatever its path comes to name meanwhile.
// The new bytes go to a replacement in the old file's directory (unnamed
// until the commit, where the file system allows), which the commit syncs,
// names and renames over the old file, with its owner, group and permission
// bits, and then syncs the directory. Where renaming would lose what the user
// had (a second name of the file outside a folder others may write, a folder
// that may not be written, a folder where only owners may rename, an owner
// that cannot be given), the old file
// is rewritten in place at the commit instead, after room for the whole new
// content is reserved. A failure removes the replacement, so the old file is
// unchanged after every failed save; a save killed before its commit leaves
// at most a locked replacement, which a later save clears away.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "contracts/file_system.h"
#include "form/storage/errno_map.h"

namespace merivand {

class DurableSave {
 public:
  // `target`: the path of the file saved, its symbolic links followed; its
  // folder is opened here. `random` picks the replacements' names.
  DurableSave(FileSystem& fs, std::string target, std::mt19937& random);
  // The file `name` in the folder open on `folder` (whose path is `folderPath`,
  // for the messages); the save owns the descriptor from here on.
  DurableSave(FileSystem& fs, int folder, std::string folderPath, std::string name, std::mt19937& random);
  // Without a commit nothing is saved: the save is dropped.
  ~DurableSave();
  DurableSave(const DurableSave&) = delete;
  DurableSave& operator=(const DurableSave&) = delete;

  // Each step returns 0, or the run-time error number of its failure; the
  // system's error number behind it is then SystemError() (0: none, such as
  // a write that stored less than asked).

  // A save where no file is yet: a new file with `permissions` (before the umask).
  int Create(unsigned permissions);
  // A save over the old file, open for writing (nothing changed yet) on
  // `existing`, with the status `old`. The descriptor is the save's from
  // here on, whatever the result. In a folder that others may write
  // (`sharedFolder`) a second name of the file is no reason to rewrite it in
  // place: it may be anyone's, and only the folder's own name is replaced.
  int Over(int existing, const FileStatus& old, bool sharedFolder = false);
  // The next bytes of the new content.
  int Store(std::string_view bytes);
  // Puts the new content in the old one's place, durably.
  int Commit();
  // Drops the save: nothing of it remains, and the old file is untouched.
  void Discard();

  const std::string& Target() const { return target_; }
  int SystemError() const { return systemError_; }

  // The name of a replacement for `target`: "." + its name + ".tmp" + six letters.
  static bool IsReplacementName(std::string_view name, std::string_view target);

 private:
  int CreateReplacement(unsigned mode);
  int PrepareReplacement(const FileStatus& old);
  int NameReplacement();
  // A replacement's name, in the folder.
  std::string RandomName();
  // 0, or the error number of a folder that could not be opened.
  int FolderOpen();
  // The error number of a failed call at `step`, its errno kept.
  int Failed(FileStep step);
  void RemoveLeftOvers();

  FileSystem& fs_;
  // The folder's descriptor (-1 when it could not be opened, with errno in
  // folderError_), the file's name in it, and its path for the messages.
  int folder_ = -1;
  int folderError_ = 0;
  std::string name_;
  std::string target_;
  std::mt19937& random_;
  int fd_ = -1;
  // The replacement's name in the folder; empty while it has none (an unnamed file).
  std::string temporary_;
  bool inPlace_ = false;
  // In place: the file's size before the save, and the new content, kept
  // until the commit.
  std::int64_t oldSize_ = 0;
  std::string staged_;
  int systemError_ = 0;
};

}  // namespace merivand
