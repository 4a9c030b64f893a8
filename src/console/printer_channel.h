// The printer channel: LPT1 as the program sees it. It opens the port on the
// first output after start or after a close, sends bytes unchanged, and keeps
// the printer's 80-column count and the lines on its page, which survive a
// close.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "contracts/printer_port.h"

namespace merivand {

class PrinterChannel {
 public:
  explicit PrinterChannel(PrinterPort& port);

  using Where = std::source_location;

  // An empty text sends nothing. A text longer than the rest of the line gets
  // a line end first unless the count is at 1; CR LF follows at once when a
  // byte of 32 or more lands in column 80.
  void Text(std::string_view text, const Where& where = Where::current());
  // A text too long to hold, in pieces, sent as Text sends it whole: the
  // first piece, with `more` when the text goes on past it (it then holds at
  // least a line's width); then each further piece.
  void TextBegin(std::string_view first, bool more, const Where& where = Where::current());
  void TextMore(std::string_view piece, const Where& where = Where::current());
  // Text, then CR LF.
  void Line(std::string_view text, const Where& where = Where::current());
  // Spaces until the next byte falls in `column`; past it, a line end and
  // column - 1 spaces.
  void Tab(int column, const Where& where = Where::current());
  // Whether the port draws pages itself (PrinterPort::TakesDrawing).
  bool TakesDrawing() { return port_.TakesDrawing(); }
  // A drawn page of its own, opening the port as any output does; the next
  // byte lands in column 1 of a new page.
  void Draw(const DrawnPage& page, const Where& where = Where::current());
  // CloseAllFiles: the port is closed; the column count stays.
  void Close();

  int Column() const { return column_; }
  // The lines begun on the printer's page: since the last form feed, a line
  // not yet ended included; like the column, it survives a close.
  int PageLines() const;
  // The name of the job that the next page starts (the spooler's job
  // title); a page already begun keeps its own.
  void NamePage(std::string_view title);
  // The port's last word on a print-out that went well but not as usual,
  // once; it survives a restart, so that the fresh main screen shows it.
  std::string TakeNotice() { return std::exchange(notice_, {}); }

 private:
  struct Head;
  // Opens the port if needed and writes the head's bytes in one go; the
  // counts become the head's once all were accepted.
  void Send(const Head& head, const Where& where);
  void OpenPort(const Where& where);
  PrinterPort& port_;
  bool open_ = false;
  int column_ = 1;
  int lines_ = 0;
  std::string notice_;
};

}  // namespace merivand
