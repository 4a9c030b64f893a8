// Sequential text files on numbered channels 1 to 255, each with a 512-byte
// buffer. Reading splits a file into lines by the form file's reader rules;
// writing counts columns so that a writer can advance to a column.
//
// A file opened for writing is saved whole or not at all: the bytes go to a
// temporary file in the same directory, which the close syncs and renames
// over the old file. A failure removes the temporary file, so the old file
// is unchanged after every failed save.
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
