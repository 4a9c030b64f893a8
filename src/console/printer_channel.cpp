#include "console/printer_channel.h"

#include <algorithm>
#include <string>

#include "contracts/run_time_error.h"

namespace merivand {

namespace {

constexpr int kLineWidth = 80;
constexpr char kBackspace = 8;
constexpr char kFormFeed = 12;

}  // namespace

// The bytes of one operation, the column where the next byte would land and
// the lines on the page then.
struct PrinterChannel::Head {
  std::string bytes;
  int column;
  // Line feeds since the last form feed.
  int lines;

  void LineEnd() {
    bytes += "\r\n";
    column = 1;
    ++lines;
  }

  void Put(char byte) {
    bytes.push_back(byte);
    if (static_cast<unsigned char>(byte) >= 32) {
      if (column == kLineWidth) {
        LineEnd();
      } else {
        ++column;
      }
    } else if (byte == '\r') {
      column = 1;
    } else if (byte == kBackspace) {
      column = std::max(1, column - 1);
    } else if (byte == '\n') {
      ++lines;
    } else if (byte == kFormFeed) {
      lines = 0;
    }
  }

  // `text` begins a text of `length` bytes.
  void Text(std::string_view text, std::size_t length) {
    const auto rest = static_cast<std::size_t>(kLineWidth + 1 - column);
    if (column != 1 && length > rest) LineEnd();
    for (const char c : text) Put(c);
  }
  void Text(std::string_view text) { Text(text, text.size()); }
};

PrinterChannel::PrinterChannel(PrinterPort& port) : port_(port) {}

void PrinterChannel::Text(std::string_view text, const Where& where) {
  if (text.empty()) return;
  Head head{{}, column_, lines_};
  head.Text(text);
  Send(head, where);
}

void PrinterChannel::TextBegin(std::string_view first, bool more, const Where& where) {
  if (first.empty()) return;
  Head head{{}, column_, lines_};
  head.Text(first, more ? std::string_view::npos : first.size());
  Send(head, where);
}

void PrinterChannel::TextMore(std::string_view piece, const Where& where) {
  if (piece.empty()) return;
  Head head{{}, column_, lines_};
  for (const char c : piece) head.Put(c);
  Send(head, where);
}

void PrinterChannel::Line(std::string_view text, const Where& where) {
  Head head{{}, column_, lines_};
  head.Text(text);
  head.LineEnd();
  Send(head, where);
}

void PrinterChannel::Tab(int column, const Where& where) {
  // Only columns on the line can be reached.
  const int target = std::clamp(column, 1, kLineWidth);
  Head head{{}, column_, lines_};
  if (head.column > target) head.LineEnd();
  while (head.column < target) head.Put(' ');
  if (head.bytes.empty()) return;
  Send(head, where);
}

void PrinterChannel::Close() {
  if (!open_) return;
  open_ = false;
  port_.Close();
}

int PrinterChannel::PageLines() const { return lines_ + (column_ > 1 ? 1 : 0); }

void PrinterChannel::NamePage(std::string_view title) { port_.NamePage(title); }

void PrinterChannel::Draw(const DrawnPage& page, const Where& where) {
  OpenPort(where);
  if (const int number = port_.Draw(page); number != 0) Raise(number, port_.Cause(), where);
  if (std::string notice = port_.TakeNotice(); !notice.empty()) notice_ = std::move(notice);
  // A drawn page is a page of its own: what follows starts the next one.
  column_ = 1;
  lines_ = 0;
}

void PrinterChannel::OpenPort(const Where& where) {
  if (open_) return;
  if (const int number = port_.Open(); number != 0) Raise(number, port_.Cause(), where);
  open_ = true;
}

void PrinterChannel::Send(const Head& head, const Where& where) {
  OpenPort(where);
  // After a failure the head stands somewhere inside these bytes; the count
  // keeps its last known value.
  if (const int number = port_.Write(head.bytes); number != 0) Raise(number, port_.Cause(), where);
  if (std::string notice = port_.TakeNotice(); !notice.empty()) notice_ = std::move(notice);
  column_ = head.column;
  lines_ = head.lines;
}

}  // namespace merivand
