// Splits a byte stream into lines by the form file's reader rules, a block at
// a time, so a file is never held whole and a line may be of any length:
//  - byte 26 ends the data like the end of the file; nothing after it is read;
//  - a CR ends the line, and an LF right after it belongs to that line end;
//  - any other LF is text, and so is the byte right after it (or after a run
//    of them), even a CR;
//  - NUL bytes are dropped;
//  - the end of the data ends the last line, CR or not;
//  - reading a line when no data remains raises 62.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <source_location>
#include <span>
#include <string>

namespace merivand {

class FormLineReader {
 public:
  static constexpr std::size_t kBlockSize = 512;

  using Where = std::source_location;
  // Fills the front of `block` with the next bytes of the file and says how
  // many; 0 at its end. It raises the run-time error itself when the file
  // cannot be read, marked with `where`, the operation that needed the bytes.
  using BlockSource = std::function<std::size_t(std::span<char> block, const Where& where)>;

  explicit FormLineReader(BlockSource source);

  // The next line without its line end.
  std::string ReadLine(const Where& where = Where::current());
  // The next line in pieces, so that a line of any length costs the memory
  // of `limit` bytes: appends at most `limit` bytes of the line to `piece`
  // and says whether the line has ended (its line end taken). The first
  // piece of a line raises 62 when no data remains; the pieces of a line
  // together are what ReadLine returns.
  bool ReadLinePart(std::string& piece, std::size_t limit, const Where& where = Where::current());
  // True when the next byte would be the end of the data or a byte 26.
  // Consumes nothing.
  bool EndOfData(const Where& where = Where::current());

 private:
  // The next byte that is not a NUL, or -1 at the end of the data.
  int Peek(const Where& where);
  // The line handed out in pieces is over; true.
  bool EndLine();

  BlockSource source_;
  std::array<char, kBlockSize> block_{};
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  // Inside a line handed out in pieces, and whether the next byte is text
  // whatever it is (it follows a loose LF, or a run of them).
  bool inLine_ = false;
  bool afterLooseLf_ = false;
};

}  // namespace merivand
