/*
 * Splits blocks of bytes into lines through one lookahead, Peek, which refills the block, skips
 * NULs and ends for good at byte 26 or an empty block. Peek leaves its byte in place, so ReadLine
 * advances next_ to consume it.
 */
#include "services/form_line_reader.h"

#include <utility>

#include "services/run_time_error.h"

namespace merivand {

namespace {
constexpr int kEndOfText = 26;
constexpr int kCr = 13;
constexpr int kLf = 10;
}  // namespace

FormLineReader::FormLineReader(BlockSource source) : source_(std::move(source)) {}

int FormLineReader::Peek(const Where& where) {
  while (!ended_) {
    if (next_ == size_) {
      next_ = 0;
      size_ = source_(std::span<char>(block_), where);
      if (size_ > block_.size()) size_ = block_.size();
      if (size_ == 0) {
        ended_ = true;
        break;
      }
    }
    const int byte = static_cast<unsigned char>(block_[next_]);
    if (byte == kEndOfText) {
      // Never asked for more after this: what follows is not part of the data.
      ended_ = true;
      break;
    }
    if (byte != 0) return byte;
    ++next_;
  }
  return -1;
}

bool FormLineReader::EndOfData(const Where& where) { return Peek(where) < 0; }

std::string FormLineReader::ReadLine(const Where& where) {
  // Checked before the first byte only, so a last line without a CR is still returned.
  if (Peek(where) < 0) Raise(err::InputPastEnd, where);
  std::string line;
  for (;;) {
    int byte = Peek(where);
    if (byte < 0) return line;
    ++next_;
    if (byte == kCr) {
      // Peek refills when needed, so a CR LF pair split across blocks ends one line.
      if (Peek(where) == kLf) ++next_;
      return line;
    }
    line.push_back(static_cast<char>(byte));
    // A LF CR B CR gives one line of four bytes, A LF CR B.
    if (byte != kLf) continue;
    while ((byte = Peek(where)) == kLf) {
      line.push_back('\n');
      ++next_;
    }
    if (byte < 0) return line;
    // The byte after a loose LF is text, whatever it is.
    line.push_back(static_cast<char>(byte));
    ++next_;
  }
}

}  // namespace merivand
