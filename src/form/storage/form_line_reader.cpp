#include "form/storage/form_line_reader.h"

#include <utility>

#include "contracts/run_time_error.h"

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
  std::string line;
  while (!ReadLinePart(line, line.max_size(), where)) {
  }
  return line;
}

bool FormLineReader::ReadLinePart(std::string& piece, std::size_t limit, const Where& where) {
  if (!inLine_) {
    if (Peek(where) < 0) Raise(err::InputPastEnd, where);
    inLine_ = true;
  }
  for (std::size_t taken = 0; taken < limit; ++taken) {
    const int byte = Peek(where);
    if (byte < 0) return EndLine();
    ++next_;
    if (afterLooseLf_) {
      // The byte after a loose LF is text, whatever it is; a further LF
      // makes the run longer.
      afterLooseLf_ = byte == kLf;
    } else if (byte == kCr) {
      if (Peek(where) == kLf) ++next_;
      return EndLine();
    } else {
      afterLooseLf_ = byte == kLf;
    }
    piece.push_back(static_cast<char>(byte));
  }
  return false;
}

bool FormLineReader::EndLine() {
  inLine_ = false;
  afterLooseLf_ = false;
  return true;
}

}  // namespace merivand
