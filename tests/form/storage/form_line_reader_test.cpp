/*
 * Feeds a line reader from strings and generated bytes, and checks how it splits them into lines
 * and when it asks for more. The reader pulls its data through a callback that fills a block and
 * returns the count, 0 meaning the end. Callers ask EndOfData before each line, since reading past
 * the end raises an error. Lines are taken whole or in pieces of limited size, and both ways must
 * give the same result however the bytes are split between calls.
 */
#include "form/storage/form_line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contracts/run_time_error.h"
#include "support/text.h"

namespace merivand::testing {
namespace {

using testing::ErrorOf;

// Serves `bytes` at most `chunk` at a time, so that every case also meets
// its bytes split at every place.
struct StringSource {
  std::string bytes;
  // The defaults serve whole blocks; a smaller chunk makes the source return less than it was
  // asked for, which must not be taken for the end.
  std::size_t chunk = FormLineReader::kBlockSize;
  std::size_t served = 0;
  int calls = 0;
  std::vector<std::size_t> asked{};

  FormLineReader::BlockSource Source() {
    // The callback keeps a pointer to this object, so the source has to outlive the reader and
    // stay where it is.
    return [this](std::span<char> block, const FormLineReader::Where&) {
      ++calls;
      asked.push_back(block.size());
      // The smallest of the three limits. Once everything has been served the last one is 0, so
      // each further call returns 0 again.
      const std::size_t n = std::min({chunk, block.size(), bytes.size() - served});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(served), n, block.begin());
      served += n;
      return n;
    };
  }
};

// The print loop: read while data remains; then one more read must raise 62.
std::vector<std::string> ReadAll(StringSource& source) {
  FormLineReader reader(source.Source());
  std::vector<std::string> lines;
  while (!reader.EndOfData()) lines.push_back(reader.ReadLine());
  // Runs after the last line, so it also shows that the end stays the end after EndOfData has
  // reported it.
  EXPECT_EQ(ErrorOf([&] { reader.ReadLine(); }), err::InputPastEnd);
  return lines;
}

// The same loop with each line taken in pieces of at most `limit` bytes.
std::vector<std::string> ReadAllInPieces(StringSource& source, std::size_t limit) {
  FormLineReader reader(source.Source());
  std::vector<std::string> lines;
  while (!reader.EndOfData()) {
    std::string line;
    for (bool ended = false; !ended;) {
      std::string piece;
      // True means that this piece completes the line. A false result with a full piece says only
      // that the limit was reached, so the pieces are joined until the line ends.
      ended = reader.ReadLinePart(piece, limit);
      EXPECT_LE(piece.size(), limit);
      line += piece;
    }
    lines.push_back(line);
  }
  std::string piece;
  EXPECT_EQ(ErrorOf([&] { reader.ReadLinePart(piece, limit); }), err::InputPastEnd);
  return lines;
}

// Makes control and high bytes visible in a failure message: "ab" and CR become "ab<13>". The cast
// is needed because char may be signed, and a byte such as 255 would then be negative.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      out.push_back(c);
    } else {
      out += "<" + std::to_string(b) + ">";
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Joins parts that may hold NULs. One literal would not do, as a string built from a literal stops
// at its first NUL.
std::string Bytes(std::initializer_list<std::string> parts) {
  std::string all;
  for (const auto& p : parts) all += p;
  return all;
}

const std::string kNul(1, '\0');

// CR ends a line and takes a directly following LF with it. An LF elsewhere is text and makes a CR
// after it text as well, so LF CR CR LF is one line of LF and CR, ended by the second CR. Byte 26
// ends the data, and NULs are dropped before these rules apply, even between CR and LF.
TEST(FormLineReaderTest, SplitsByTheReaderRules) {
  const std::string longLine(281, 'x');
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"CR LF lines", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"no final CR LF", "ab\r\ncd", {"ab", "cd"}},
      {"CR LF CR LF", "ab\r\n\r\n", {"ab", ""}},
      {"only CR LF", "\r\n", {""}},
      {"lone CR ends a line", "ab\rcd\r", {"ab", "cd"}},
      {"CR CR LF", "ab\r\r\n", {"ab", ""}},
      {"bare LFs are text", "ab\ncd\nef\n", {"ab\ncd\nef\n"}},
      {"LF then CR is text", "ab\n\rcd\r\nef", {"ab\n\rcd", "ef"}},
      {"run of LFs then CR", "a\n\n\n\rb\r\n", {"a\n\n\n\rb"}},
      {"LF, text, then CR ends", "a\nb\rc", {"a\nb", "c"}},
      {"LF at the start", "\n\r\r\n", {"\n\r"}},
      {"LF as the last byte", "a\n", {"a\n"}},
      {"byte 26 inside a line",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"byte 26 first",
       "\x1a"
       "ab\r\n",
       {}},
      {"byte 26 after CR", "ab\r\x1a\n", {"ab"}},
      {"byte 26 after LF", "a\n\x1a\r", {"a\n"}},
      {"NULs dropped", Bytes({"a", kNul, "b", kNul, "\r", kNul, "\n", kNul, "c"}), {"ab", "c"}},
      {"only NULs", Bytes({kNul, kNul}), {}},
      {"trailing NULs", Bytes({"ab\r\n", kNul}), {"ab"}},
      {"NUL between LF and CR", Bytes({"a\n", kNul, "\rb"}), {"a\n\rb"}},
      {"high bytes are text", "\xff\xb3\r\n", {"\xff\xb3"}},
      {"spaces kept", "   \r\n \r\n", {"   ", " "}},
      {"281-character line", longLine + "\r\nnext\r\n", {longLine, "next"}},
  };
  for (const Case& c : cases) {
    // Chunks of 1 to 3 bytes put the break between CR and LF, or between LF and CR, so the reader
    // must remember its state from one block to the next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, FormLineReader::kBlockSize}) {
      SCOPED_TRACE(std::string(c.name) + ": \"" + Printable(c.bytes) + "\" chunk " + std::to_string(chunk));
      StringSource source{c.bytes, chunk};
      EXPECT_EQ(ReadAll(source), c.lines);
      for (const std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{100}}) {
        SCOPED_TRACE("in pieces of " + std::to_string(limit));
        StringSource again{c.bytes, chunk};
        EXPECT_EQ(ReadAllInPieces(again, limit), c.lines);
      }
    }
  }
}

// A line far longer than anything held comes in pieces, from blocks of its
// own size: what the reader keeps does not grow with the line (the memory
// itself is a benchmark figure).
TEST(FormLineReaderTest, HandsALongLineOutInPieces) {
  constexpr std::size_t kLength = 20'000'000;
  constexpr std::size_t kPiece = 4096;
  // Every 251st byte is an LF and the rest are letters; with no CR, NUL or 26, the whole stream is
  // one line. The pattern repeats only after 251 * 26 = 6526 bytes, so a lost or repeated piece of
  // 4096 would show.
  const auto byteAt = [](std::size_t i) { return static_cast<char>(i % 251 == 250 ? '\n' : 'a' + i % 26); };
  std::size_t served = 0;
  std::size_t largestAsk = 0;
  FormLineReader reader([&](std::span<char> block, const FormLineReader::Where&) {
    largestAsk = std::max(largestAsk, block.size());
    std::size_t n = 0;
    while (n < block.size() && served < kLength) block[n++] = byteAt(served++);
    return n;
  });
  std::size_t at = 0;
  std::size_t pieces = 0;
  bool same = true;
  for (bool ended = false; !ended; ++pieces) {
    std::string piece;
    ended = reader.ReadLinePart(piece, kPiece);
    ASSERT_LE(piece.size(), kPiece);
    // Compares byte by byte without storing the line, and gathers the result in one flag so that a
    // mismatch gives one failure and not millions.
    for (const char c : piece) same = same && c == byteAt(at++);
  }
  EXPECT_TRUE(same) << "the pieces are the line's bytes in order";
  EXPECT_EQ(at, kLength);
  // 4882 full pieces and a last one of 3328 bytes make 4883.
  EXPECT_EQ(pieces, kLength / kPiece + 1);
  EXPECT_EQ(largestAsk, FormLineReader::kBlockSize);
  EXPECT_TRUE(reader.EndOfData());
}

TEST(FormLineReaderTest, LinesCrossBlockBoundaries) {
  // A CR as the last byte of the first block and its LF in the second; a
  // loose LF at the end of the second block with its text byte in the third.
  std::string bytes(511, 'a');
  // 511 letters and the CR fill the first 512 bytes. The LF, 510 letters and the loose LF fill the
  // second 512, so the CR that is text comes first in the third block.
  bytes += "\r\n";
  bytes += std::string(510, 'b') + "\n\r" + std::string(700, 'c');
  StringSource source{bytes};
  EXPECT_EQ(ReadAll(source),
            (std::vector<std::string>{std::string(511, 'a'), std::string(510, 'b') + "\n\r" + std::string(700, 'c')}));
  for (const std::size_t asked : source.asked) EXPECT_EQ(asked, FormLineReader::kBlockSize);
}

// The 602 bytes need two blocks. Building the reader fetches nothing, EndOfData fetches the first
// block, and the line's last 90 bytes and its end fetch the second.
TEST(FormLineReaderTest, ReadsBlocksOnlyWhenUsedUp) {
  StringSource source{std::string(600, 'a') + "\r\n"};
  FormLineReader reader(source.Source());
  EXPECT_EQ(source.calls, 0);
  EXPECT_FALSE(reader.EndOfData());
  EXPECT_EQ(source.calls, 1);
  EXPECT_EQ(reader.ReadLine(), std::string(600, 'a'));
  EXPECT_EQ(source.calls, 2);
}

TEST(FormLineReaderTest, NothingAfterByte26IsRead) {
  // Serving one byte at a time makes the count exact: two letters and byte 26 are 3, and none of
  // the 2000 bytes behind them may be asked for.
  StringSource source{"ab\x1a" + std::string(2000, 'z'), 1};
  FormLineReader reader(source.Source());
  EXPECT_EQ(reader.ReadLine(), "ab");
  EXPECT_TRUE(reader.EndOfData());
  EXPECT_EQ(ErrorOf([&] { reader.ReadLine(); }), err::InputPastEnd);
  EXPECT_EQ(source.served, 3U);
}

// Repeated questions must give the same answer and leave the next line whole, although asking may
// fetch a block.
TEST(FormLineReaderTest, EndOfDataConsumesNothing) {
  StringSource source{"a\r\nb"};
  FormLineReader reader(source.Source());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader.EndOfData());
  EXPECT_EQ(reader.ReadLine(), "a");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader.EndOfData());
  EXPECT_EQ(reader.ReadLine(), "b");
  EXPECT_TRUE(reader.EndOfData());
}

}  // namespace
}  // namespace merivand::testing
