/*
 * Checks the bytes that a PrinterChannel sends to a fake printer and the column it counts while
 * doing so. Text, Line and Tab share that count, which starts at 1 and decides where line ends are
 * put in for a width of 80. The port is opened by the first output that has bytes to send, and
 * again by the first one after a Close. A failing port surfaces as a RunTimeError carrying the
 * caller's address.
 */
#include "console/printer_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contracts/run_time_error.h"
#include "support/fakes.h"

namespace merivand {
namespace {

using testing::FakePrinter;

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The column is the one the next character would take, counted from 1: after "abc" it is 4.
struct ColumnCase {
  const char* name;
  std::function<void(PrinterChannel&)> run;
  std::string bytes;
  int column;
};

TEST(PrinterChannelTest, FollowsTheColumnRules) {
  const std::vector<ColumnCase> cases = {
      {"short text", [](PrinterChannel& p) { p.Text("abc"); }, "abc", 4},
      {"line", [](PrinterChannel& p) { p.Line("ab"); }, "ab\r\n", 1},
      {"empty line", [](PrinterChannel& p) { p.Line(""); }, "\r\n", 1},
      {"text that just fits ends the line in column 80",
       [](PrinterChannel& p) {
         // The 70 characters leave columns 71 to 80 free, so ten more fit without a break before
         // them. Filling column 80 then sends a line end at once, and the count is back at 1.
         p.Text(Repeat('a', 70));
         p.Text(Repeat('b', 10));
       },
       Repeat('a', 70) + Repeat('b', 10) + "\r\n", 1},
      {"text one too long starts a new line",
       [](PrinterChannel& p) {
         // With 11 characters for ten free columns the text is not split: the line end goes first
         // and all 11 start the new line, ending at column 12.
         p.Text(Repeat('a', 70));
         p.Text(Repeat('b', 11));
       },
       Repeat('a', 70) + "\r\n" + Repeat('b', 11), 12},
      {"long text at column 1 wraps after column 80", [](PrinterChannel& p) { p.Text(Repeat('a', 85)); },
       Repeat('a', 80) + "\r\n" + Repeat('a', 5), 6},
      {"a line of 80 gets the break and its own line end", [](PrinterChannel& p) { p.Line(Repeat('a', 80)); },
       Repeat('a', 80) + "\r\n\r\n", 1},
      {"control bytes do not break in column 80",
       [](PrinterChannel& p) {
         // After 79 characters the count is 80. The form feed takes no column, so it neither moves
         // the count nor sets off the line end that a printing character would.
         p.Text(Repeat('a', 79));
         p.Text("\f");
       },
       Repeat('a', 79) + "\f", 80},
      {"tab before its column",
       [](PrinterChannel& p) {
         // From column 3 to column 10 takes seven spaces.
         p.Text("ab");
         p.Tab(10);
       },
       "ab       ", 10},
      {"tab at its column sends nothing",
       [](PrinterChannel& p) {
         p.Text("abc");
         p.Tab(4);
       },
       "abc", 4},
      {"tab past its column",
       [](PrinterChannel& p) {
         // Column 11 is already past 5, so Tab ends the line and sends four spaces from column 1.
         p.Text(Repeat('a', 10));
         p.Tab(5);
       },
       Repeat('a', 10) + "\r\n    ", 5},
      {"form feed leaves the count", [](PrinterChannel& p) { p.Text("ab\f"); }, "ab\f", 3},
      {"backspace steps back", [](PrinterChannel& p) { p.Text("ab\b"); }, "ab\b", 2},
      {"backspace stops at column 1", [](PrinterChannel& p) { p.Text("\b\b"); }, "\b\b", 1},
      {"CR resets, LF leaves", [](PrinterChannel& p) { p.Text("abc\r\n"); }, "abc\r\n", 1},
      {"bytes from 128 count", [](PrinterChannel& p) { p.Text("\xC4\xFF"); }, "\xC4\xFF", 3},
      {"count survives close",
       [](PrinterChannel& p) {
         // Close does not touch the count: "d" is taken as column 4, although the port is opened
         // again for it.
         p.Text("abc");
         p.Close();
         p.Text("d");
       },
       "abcd", 5},
  };
  for (const auto& c : cases) {
    FakePrinter printer;
    PrinterChannel channel(printer);
    c.run(channel);
    EXPECT_EQ(printer.bytes, c.bytes) << c.name;
    EXPECT_EQ(channel.Column(), c.column) << c.name;
  }
}

// One framed line of the print-out: " ", the form line, Tab(63), "|".
TEST(PrinterChannelTest, FramesLongFormLines) {
  // The bar alone on its line, in column 63. It is expected whenever the form line has run past
  // that column or filled its row, as Tab must then start from a new line.
  const std::string rule = Repeat(' ', 62) + "|\r\n";
  const struct {
    std::size_t length;
    std::string bytes;
  } cases[] = {
      {61, " " + Repeat('x', 61) + "|\r\n"},
      {62, " " + Repeat('x', 62) + "\r\n" + rule},
      {79, " " + Repeat('x', 79) + "\r\n" + rule},
      {80, " \r\n" + Repeat('x', 80) + "\r\n" + rule},
      {81, " \r\n" + Repeat('x', 80) + "\r\n" + "x" + Repeat(' ', 61) + "|\r\n"},
      {160, " \r\n" + Repeat('x', 80) + "\r\n" + Repeat('x', 80) + "\r\n" + rule},
  };
  // The leading space puts the form line at column 2. With 61 characters the count reaches 63 and
  // Tab sends nothing; with 62 it reaches 64, so the bar drops to the next line. A length of 80 no
  // longer fits in the 79 columns left, so a line end follows the space. At 81 one "x" is left
  // over, and 61 spaces bring it to column 63.
  for (const auto& c : cases) {
    FakePrinter printer;
    PrinterChannel channel(printer);
    channel.Text(" ");
    channel.Text(Repeat('x', c.length));
    channel.Tab(63);
    channel.Line("|");
    EXPECT_EQ(printer.bytes, c.bytes) << "length " << c.length;
    EXPECT_EQ(channel.Column(), 1) << "length " << c.length;
  }
}

// A text sent in pieces gives the printer the bytes of the whole text, from
// any column and whatever byte falls at a piece's edge.
TEST(PrinterChannelTest, ATextInPiecesIsSentAsTheWholeText) {
  std::string mixed;
  // Backspaces and carriage returns are strewn among the letters, so the count also moves back in
  // mid-text and a piece's edge does not always meet a plain letter.
  for (std::size_t i = 0; i < 300; ++i)
    mixed += i % 37 == 0 ? '\b' : i % 53 == 0 ? '\r' : static_cast<char>('a' + i % 26);
  const std::vector<std::string> texts = {Repeat('x', 79), Repeat('x', 80), Repeat('x', 81), Repeat('y', 500), mixed};
  for (const std::string& text : texts) {
    for (const int column : {1, 2, 40, 80}) {
      for (const std::size_t piece : {std::size_t{80}, std::size_t{81}, std::size_t{97}, std::size_t{256}}) {
        if (text.size() <= piece) continue;  // a first piece that ends the text is Text itself
        SCOPED_TRACE(std::to_string(text.size()) + " bytes from column " + std::to_string(column) + " in pieces of " +
                     std::to_string(piece));
        FakePrinter whole;
        PrinterChannel once(whole);
        FakePrinter pieces;
        PrinterChannel split(pieces);
        // Dashes bring both channels to the same starting column: 39 of them for column 40, none
        // for column 1.
        for (PrinterChannel* channel : {&once, &split}) {
          if (column > 1) channel->Text(Repeat('-', static_cast<std::size_t>(column - 1)));
        }
        once.Text(text);
        // The flag is true in every run here, because texts that fit in one piece were skipped
        // above and more always follows.
        split.TextBegin(text.substr(0, piece), true);
        // The last piece may be shorter, as substr stops at the end of the text: 300 bytes in
        // pieces of 97 end with one of 9.
        for (std::size_t at = piece; at < text.size(); at += piece) split.TextMore(text.substr(at, piece));
        EXPECT_EQ(pieces.bytes, whole.bytes);
        EXPECT_EQ(split.Column(), once.Column());
      }
    }
  }
}

// Line breaks put in on the way do not split a write. The 100 characters need a line end before
// them, one after column 80 and one at the end, yet Line still makes a single write.
TEST(PrinterChannelTest, SendsOneWritePerOperation) {
  FakePrinter printer;
  PrinterChannel channel(printer);
  channel.Text(Repeat('a', 70));
  channel.Line(Repeat('b', 100));
  channel.Tab(40);
  EXPECT_EQ(printer.writes, 3);
}

// Empty text and a Tab to the current column have no bytes to send, so they must not open the
// port, and a Close with nothing open must not reach it.
TEST(PrinterChannelTest, OpensOnFirstOutputOnly) {
  FakePrinter printer;
  PrinterChannel channel(printer);
  channel.Text("");
  channel.Tab(1);
  channel.Close();
  EXPECT_EQ(printer.opens, 0) << "nothing sent, nothing opened";
  EXPECT_EQ(printer.closes, 0);

  channel.Text("a");
  channel.Line("b");
  EXPECT_EQ(printer.opens, 1);
  channel.Close();
  channel.Close();
  EXPECT_EQ(printer.closes, 1);
  // A single control byte counts as output too, so it opens the port a second time.
  channel.Text("\f");
  EXPECT_EQ(printer.opens, 2);
  EXPECT_TRUE(printer.open);
}

TEST(PrinterChannelTest, RaisesThePortsErrorAndKeepsWhatWasSent) {
  const struct {
    const char* name;
    int openError;
    int writeError;
    std::size_t failAfter;
    std::string sent;
  } cases[] = {
      {"no port", err::DeviceUnavailable, 0, 0, ""},    {"not ready", 0, err::DeviceTimeout, 0, ""},
      {"paper runs out", 0, err::OutOfPaper, 3, "abc"}, {"fault", 0, err::DeviceFault, 5, "abcde"},
      {"other", 0, err::DeviceIoError, 1, "a"},
  };
  for (const auto& c : cases) {
    FakePrinter printer;
    printer.openError = c.openError;
    printer.writeError = c.writeError;
    printer.failAfter = c.failAfter;
    PrinterChannel channel(printer);
    // Taken once and handed to Text, so the address in the error can be compared with this very
    // place and not with one inside the channel.
    const auto here = std::source_location::current();
    try {
      channel.Text("abcdef", here);
      ADD_FAILURE() << c.name << ": nothing raised";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, c.openError != 0 ? c.openError : c.writeError) << c.name;
      EXPECT_EQ(e.address.offset, CodeAddressOf(here).offset) << c.name;
    }
    // What went out before the failure stays sent, but the count does not move: after "abc" of
    // "abcdef" the column is still 1.
    EXPECT_EQ(printer.bytes, c.sent) << c.name;
    EXPECT_EQ(channel.Column(), 1) << c.name;
  }
}

// A failed open leaves the channel closed, so the next output tries again; both attempts are
// counted. The "a" that failed is not kept for later: only "b" and its line end arrive.
TEST(PrinterChannelTest, RetriesTheOpenAfterAFailedOne) {
  FakePrinter printer;
  printer.openError = err::DeviceUnavailable;
  PrinterChannel channel(printer);
  EXPECT_THROW(channel.Line("a"), RunTimeError);
  printer.openError = 0;
  channel.Line("b");
  EXPECT_EQ(printer.opens, 2);
  EXPECT_EQ(printer.bytes, "b\r\n");
}

}  // namespace
}  // namespace merivand
