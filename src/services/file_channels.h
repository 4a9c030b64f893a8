// Sequential text files on numbered channels 1 to 255, each with a 512-byte
// buffer. Reading splits a file into lines by the form file's reader rules;
// writing counts columns so that a writer can advance to a column.
//
// Only plain files are opened: a named pipe, a device, a socket or a
// directory is refused at once, as a missing or refused file would be.
//
// A file opened for writing is saved whole or not at all: the bytes go to a
// replacement in the old file's directory (unnamed until the close, where the
// file system allows), which the close syncs and renames over the old file,
// with its owner, group and permission bits. A symbolic link is followed and
// stays. Where renaming would lose what the user had (a second name of the
// file, a folder that may not be written, a folder where only owners may
// rename, an owner that cannot be given), the old file is rewritten in place
// at the close instead, after room for the whole new form is reserved. A
// failure removes the replacement, so the old file is unchanged after every
// failed save.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "services/file_system.h"

namespace merivand {

class FileChannels {
 public:
  // Names are resolved in `directory` (the current directory by default).
  explicit FileChannels(FileSystem& fs, std::string directory = ".");
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  using Where = std::source_location;

  void OpenForReading(std::string_view name, int channel, const Where& where = Where::current());
  void OpenForWriting(std::string_view name, int channel, const Where& where = Where::current());
  // Writes out buffered output and closes every channel.
  void CloseAll(const Where& where = Where::current());

  std::string ReadLine(int channel, const Where& where = Where::current());
  bool EndOfData(int channel, const Where& where = Where::current());

  // Bytes through the buffer; the column of the next byte moves on by one for
  // each byte of 32 or more, and back to 1 at a CR.
  void Write(int channel, std::string_view bytes, const Where& where = Where::current());
  // Spaces until the next byte falls in `column` (a CR LF first when past it).
  void AdvanceToColumn(int channel, int column, const Where& where = Where::current());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace merivand
