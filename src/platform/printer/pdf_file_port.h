// A printer file whose name ends in .pdf: the printed pages as a PDF that
// the program draws itself (cairo), one page for each printer page, the QR
// card with square modules on a page of its own. The file is replaced whole
// (a new file renamed over it) whenever a page ends, the channel closes, a
// card is drawn and when the program ends, so that it is a valid PDF at any
// moment; a run's first page replaces what an earlier run left there.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"
#include "contracts/drawing.h"
#include "contracts/printer_port.h"

namespace merivand {

// True for a name that ends in ".pdf", in any case.
bool NamesAPdfFile(std::string_view path);

// The printer's bytes as pages of lines: CR goes back to the line's start
// (what follows overprints it), LF ends the line, a form feed the page,
// backspace steps back; every other byte is a character in its column, the
// PC's glyphs below space too. A form feed with no page begun makes no page.
class PrintedPages {
 public:
  void Take(std::string_view bytes);
  // A page of its own (the card): the page begun ends before it.
  void Add(DrawnPage page);
  // The pages so far, the one begun with its unfinished line included.
  std::vector<DrawnPage> Pages() const;
  bool Empty() const { return pages_.empty() && !begun_; }

 private:
  void EndLine();
  void EndPage();
  std::vector<DrawnPage> pages_;
  DrawnPage page_;
  std::string line_;
  std::size_t at_ = 0;  // where the next character lands in line_
  bool begun_ = false;
};

class PdfFilePort final : public PrinterPort {
 public:
  explicit PdfFilePort(std::string path, FormFilePlace form = {}, std::chrono::milliseconds timeout = kPrinterTimeout,
                       StopCheck stop = nullptr);
  ~PdfFilePort() override;
  PdfFilePort(const PdfFilePort&) = delete;
  PdfFilePort& operator=(const PdfFilePort&) = delete;

  // A failure met when the file was replaced at a close is reported here.
  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override { return cause_; }
  bool TakesDrawing() override { return true; }
  int Draw(const DrawnPage& page) override;
  void Finish() override;

  const std::string& path() const { return path_; }

 private:
  // Draws every page and replaces the file with them, when anything changed.
  int Publish();
  int Fail(int number, const std::string& what);
  std::string path_;
  FormFilePlace form_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;
  PrintedPages pages_;
  bool changed_ = false;
  int kept_ = 0;  // a failure at a close, for the next output
  std::string cause_;
};

}  // namespace merivand
