// The form file's storage (form/storage/), below the console: sequential
// text files on numbered channels 1 to 255, each with a 512-byte buffer.
// Reading splits a file into lines by the form file's reader rules; writing
// counts columns so that a writer can advance to a column.
//
// Only plain files are opened: a named pipe, a device, a socket or a
// directory is refused at once, as a missing or refused file would be.
//
// A file opened for writing is saved whole or not at all (DurableSave): a
// symbolic link is followed and stays, and a failed save leaves the old file
// as it was.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "contracts/file_system.h"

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
  // Whether the file OpenForReading would choose for that name (in any case)
  // is a plain file there. Never raises, and a missing file costs no error's
  // unwinding: a caller that only wants to know pays nothing for it.
  bool PlainFileExists(std::string_view name);
  void OpenForWriting(std::string_view name, int channel, const Where& where = Where::current());
  // Writes out buffered output and closes every channel.
  void CloseAll(const Where& where = Where::current());

  std::string ReadLine(int channel, const Where& where = Where::current());
  // The next line in pieces of at most `limit` bytes (FormLineReader::ReadLinePart).
  bool ReadLinePart(int channel, std::string& piece, std::size_t limit, const Where& where = Where::current());
  // The head of the next line, at most `limit` bytes, the rest read and
  // dropped; true when the line was no longer than its head.
  bool ReadLineHead(int channel, std::string& head, std::size_t limit, const Where& where = Where::current());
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
