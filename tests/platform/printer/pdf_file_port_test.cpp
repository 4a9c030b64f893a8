// A printer file that ends in .pdf: the printer's bytes become pages, each
// printer page a PDF page, and the file is a whole, valid PDF after every
// page, after a second run, and never the form file.
#include "platform/printer/pdf_file_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "contracts/run_time_error.h"
#include "platform/qrcode/qrencode_codes.h"
#include "support/drawn_pdf.h"
#include "support/temp_dir.h"

namespace merivand {
namespace {

using testing::TempDir;

using Pages = std::vector<std::vector<std::string>>;

// Keeps each page's text lines and drops any code drawn on it, so that the result compares
// directly with nested lists of strings.
Pages LinesOf(const PrintedPages& printed) {
  Pages pages;
  for (const DrawnPage& page : printed.Pages()) pages.push_back(page.lines);
  return pages;
}

TEST(PrintedPages, TheBytesAsAPrinterPutsThemOnPaper) {
  const struct {
    const char* name;
    std::string bytes;
    Pages pages;
  } cases[] = {
      {"lines", " A\r\n--\r\n", {{" A", "--"}}},
      {"a line not yet ended", "ab\r\ncd", {{"ab", "cd"}}},
      {"a form feed ends the page", "a\r\n\fb\r\n", {{"a"}, {"b"}}},
      {"a form feed with no page begun makes none", "\f\f", {}},
      {"two form feeds make one page", "a\r\n\f\f", {{"a"}}},
      {"blank lines are a page", "\r\n\r\n\f", {{"", ""}}},
      {"CR overprints, a space leaves what it covers", "abc\r X\r\n", {{"aXc"}}},
      {"LF alone keeps the column", "ab\ncd\r\n", {{"ab", "  cd"}}},
      {"backspace steps back", "a\bb\b\bc\r\n", {{"c"}}},
      {"the PC's glyphs below space are characters", "\x01\x0e\x1b\r\n", {{"\x01\x0e\x1b"}}},
      {"a form feed mid-line ends the line there", "ab\fcd\r\n", {{"ab"}, {"  cd"}}},
  };
  // Each case starts on fresh paper, since the column outlives a line feed and a form feed: in
  // "ab\fcd" the c lands in the third column of the new page, giving "  cd". Backspace stops at
  // the left edge: in "a\bb\b\bc" b covers a, the second of the two backspaces has nowhere to go,
  // and c covers b.
  for (const auto& c : cases) {
    PrintedPages printed;
    printed.Take(c.bytes);
    EXPECT_EQ(LinesOf(printed), c.pages) << c.name;
  }
  // A drawn page is a page of its own after the one begun.
  PrintedPages printed;
  printed.Take("form\r\n");
  printed.Add(DrawnPage{{"card"}, {}});
  printed.Take("more\r\n");
  EXPECT_EQ(LinesOf(printed), (Pages{{"form"}, {"card"}, {"more"}}));
}

class PdfFile : public ::testing::Test {
 protected:
  // The file is whole, with `pages` pages.
  void ExpectPages(int pages, const std::string& when) {
    std::string why;
    EXPECT_TRUE(testing::PdfIsValid(pdf_, &why)) << when << ": " << why;
    EXPECT_EQ(testing::PdfPageCount(pdf_), pages) << when;
  }
  std::string Text(int page) { return testing::PdfPlainText(pdf_, page); }

  // Must stay the first member: the two below are built from its path, and members are initialised
  // in the order they are declared.
  TempDir dir_{"pdf-file"};
  std::string pdf_ = dir_ / "printout.pdf";
  FormFilePlace form_{dir_.Path(), "MeriVand.Txt"};
};

TEST_F(PdfFile, AValidPdfAfterEveryPageAndEveryClose) {
  QrSymbol code;
  ASSERT_EQ(QrencodeCodes::Shared().Make("BEGIN:VCARD", QrLevel::H, code), QrCodes::Outcome::Made);
  {
    // The inner block destroys this port before the directory is listed and before a second port
    // takes over the same path.
    PdfFilePort port(pdf_, form_);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write(" M\x81ller\r\n"), 0);
    EXPECT_FALSE(dir_.Read("printout.pdf")) << "nothing drawn before the page ends or the channel closes";
    // Closing draws the page begun but does not end it, so the text written after the next Open
    // lands on the same page and the count stays 1.
    port.Close();
    ExpectPages(1, "after the close");
    // Byte 0x81 is u with diaeresis in code page 437, so the text must come back as U+00FC.
    EXPECT_NE(Text(1).find("M\u00fcller"), std::string::npos) << Text(1);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write(" second\r\n\f"), 0);
    ExpectPages(1, "the page ended: the same page, longer");
    EXPECT_NE(Text(1).find("second"), std::string::npos) << Text(1);
    EXPECT_EQ(port.Write("\f"), 0);
    ExpectPages(1, "a form feed on no page");
    // A drawn page is complete in itself, so the file already has 2 pages without a form feed or a
    // close.
    EXPECT_EQ(port.Draw(DrawnPage{{"card"}, code}), 0);
    ExpectPages(2, "the card");
    EXPECT_EQ(port.Write("after\r\n"), 0);
    port.Close();
    ExpectPages(3, "a page after the card");
    // The close has already drawn the third page, so finishing must not add it again.
    port.Finish();
    ExpectPages(3, "at the end");
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"printout.pdf"}) << "no scratch file left";

  // A second run: the old file stays until its first page, which replaces it.
  PdfFilePort second(pdf_, form_);
  ASSERT_EQ(second.Open(), 0);
  EXPECT_EQ(second.Write("again\r\n"), 0);
  // The 3 pages are the first run's: the text just written has neither a form feed nor a close
  // behind it.
  ExpectPages(3, "the second run's page not yet done");
  EXPECT_EQ(second.Write("\f"), 0);
  ExpectPages(1, "the second run's first page");
  EXPECT_NE(Text(1).find("again"), std::string::npos) << Text(1);
}

TEST_F(PdfFile, TheFileBehindALinkIsReplacedAndItsPermissionsKept) {
  const TempDir elsewhere("pdf-elsewhere");
  const std::string real = elsewhere / "kept.pdf";
  elsewhere.Write("kept.pdf", "old");
  // A mode other than the usual 0644 or 0600 of a new file, so that a replacement which lost the
  // old permissions would show.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), pdf_.c_str()), 0);
  PdfFilePort port(pdf_, form_);
  ASSERT_EQ(port.Open(), 0);
  ASSERT_EQ(port.Write("x\r\n\f"), 0);
  struct stat link {};
  // lstat looks at the link itself, where stat would follow it; a port that renamed its new file
  // over the link would leave a regular file here.
  ASSERT_EQ(lstat(pdf_.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  std::string why;
  EXPECT_TRUE(testing::PdfIsValid(real, &why)) << why;
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(PdfFile, WhatCannotBeWrittenFailsWithItsCause) {
  // The form file under a .pdf name (a link to it) is never written.
  dir_.Write("MeriVand.Txt", "form");
  ASSERT_EQ(symlink((dir_ / "MeriVand.Txt").c_str(), pdf_.c_str()), 0);
  PdfFilePort linked(pdf_, form_);
  ASSERT_EQ(linked.Open(), 0);
  // The form feed ends the page, so the file is attempted within this call and the error comes
  // straight back from it.
  EXPECT_EQ(linked.Write("x\r\n\f"), err::DeviceUnavailable);
  EXPECT_EQ(linked.Cause(), "printer: " + pdf_ + ": is the form file");
  EXPECT_EQ(dir_.Read("MeriVand.Txt"), "form");

  // A failure at a close is reported at the next output.
  PdfFilePort missing(dir_ / "no/such.pdf", form_);
  ASSERT_EQ(missing.Open(), 0);
  // Succeeds although the directory is missing, because the page is still open and nothing has to
  // reach the disk yet.
  EXPECT_EQ(missing.Write("x\r\n"), 0);
  missing.Close();
  // Close is what tries to draw the page; its failure is held until this Open, which returns it
  // once and so lets the next Open succeed.
  EXPECT_EQ(missing.Open(), err::DeviceUnavailable);
  EXPECT_EQ(missing.Cause(), "printer: " + (dir_ / "no/such.pdf") + ": no such directory");
  EXPECT_EQ(missing.Open(), 0) << "reported once";
}

}  // namespace
}  // namespace merivand
