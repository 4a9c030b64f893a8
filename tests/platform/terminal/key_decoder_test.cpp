#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/terminal/terminfo_keys.h"
#include "support/decoded_keys.h"
#include "support/key_presses.h"
#include "support/text.h"

// Last: term.h defines many short macros.
#include <term.h>

namespace merivand {

// Failing cases print keys as Char(130), Glyph(1), Ext(61)+C, Refused.
static void PrintTo(const KeyPress& key, std::ostream* os) {
  // The order matters: a glyph keeps its code in ch as well, so testing ch first would print
  // Glyph(1) as Char(1). GoogleTest finds this function by argument-dependent lookup, so it has to
  // stay in the namespace of KeyPress.
  if (key.refused) {
    *os << "Refused";
  } else if (key.glyph) {
    *os << "Glyph(" << static_cast<int>(key.ch) << ")";
  } else if (key.ch != 0) {
    *os << "Char(" << static_cast<int>(key.ch) << ")";
  } else {
    *os << "Ext(" << static_cast<int>(key.scan) << ")";
  }
  // The letters come in a fixed order, so a key built with C | S prints as +SC.
  if (key.mods != 0) {
    *os << "+" << ((key.mods & ModShift) != 0 ? "S" : "") << ((key.mods & ModCtrl) != 0 ? "C" : "")
        << ((key.mods & ModAlt) != 0 ? "A" : "");
  }
}

namespace testing {
namespace {

using namespace std::string_literals;
using testing::Escaped;
using Keys = std::vector<KeyPress>;

// Modifier bits, joined with | in the tables below: C | S is Ctrl and Shift together.
constexpr std::uint8_t S = ModShift;
constexpr std::uint8_t A = ModAlt;
constexpr std::uint8_t C = ModCtrl;

KeyPress Byte(std::uint8_t b, std::uint8_t mods = 0) { return KeyPress::Char(b, mods); }
const KeyPress kRefused = KeyPress::Refused();

// One input and the keys it must give, in order. An empty list means that the bytes must vanish
// without a key.
struct Case {
  std::string bytes;
  Keys keys;
};

// Each case must decode the same fed whole and fed byte by byte, with nothing left waiting.
void ExpectDecodes(const std::vector<Case>& cases, const TerminfoKeys& terminfo = {}, TypedText utf8 = TypedText::Utf8,
                   bool answersAwaited = false) {
  for (const Case& c : cases) {
    KeyDecoder whole(terminfo, utf8);
    whole.AwaitAnswers(answersAwaited);
    EXPECT_EQ(FeedKeys(whole, c.bytes, 0), c.keys) << Escaped(c.bytes);
    EXPECT_EQ(whole.Deadline(), -1) << Escaped(c.bytes) << " left bytes waiting";
    KeyDecoder split(terminfo, utf8);
    split.AwaitAnswers(answersAwaited);
    Keys got;
    for (const char b : c.bytes) {
      const Keys keys = FeedKeys(split, std::string(1, b), 0);
      got.insert(got.end(), keys.begin(), keys.end());
    }
    EXPECT_EQ(got, c.keys) << Escaped(c.bytes) << " fed byte by byte";
  }
}

// Rows are decoded without a terminfo entry, so these are the built-in meanings. In ESC [24;6~ the
// parameter 6 gives 6 - 1 = 5, which is Shift 1 plus Ctrl 4. Meta counts as Alt: 10 - 1 = 9 is
// Meta 8 plus Shift 1 and gives S | A. The rxvt forms carry the modifier in the last byte instead:
// ^ is Ctrl, $ is Shift and @ is both.
TEST(KeyDecoderTest, DecodesWhatEachTerminalSends) {
  ExpectDecodes({
      // xterm, and the same forms from tmux, screen and kitty.
      {"\x1bOP", {Fn(1)}},
      {"\x1bOQ", {Fn(2)}},
      {"\x1bOR", {Fn(3)}},
      {"\x1bOS", {Fn(4)}},
      {"\x1b[15~", {Fn(5)}},
      {"\x1b[17~", {Fn(6)}},
      {"\x1b[20~", {Fn(9)}},
      {"\x1b[21~", {Fn(10)}},
      {"\x1b[23~", {Fn(11)}},
      {"\x1b[24~", {Fn(12)}},
      {"\x1b[A", {Ext(scan::Up)}},
      {"\x1b[B", {Ext(scan::Down)}},
      {"\x1b[C", {Ext(scan::Right)}},
      {"\x1b[D", {Ext(scan::Left)}},
      {"\x1bOA", {Ext(scan::Up)}},
      {"\x1bOD", {Ext(scan::Left)}},
      {"\x1b[H", {Ext(scan::Home)}},
      {"\x1b[F", {Ext(scan::End)}},
      {"\x1bOH", {Ext(scan::Home)}},
      {"\x1bOF", {Ext(scan::End)}},
      {"\x1b[2~", {Ext(scan::Ins)}},
      {"\x1b[3~", {Ext(scan::Del)}},
      {"\x1b[5~", {Ext(scan::PgUp)}},
      {"\x1b[6~", {Ext(scan::PgDn)}},
      {"\x1b[Z", {Ext(15, S)}},
      {"\x1bOM", {Byte(13)}},
      {"\x1bOp", {Key('0')}},
      {"\x1bOk", {Key('+')}},
      // tmux and screen: Home and End as CSI 1~ and 4~.
      {"\x1b[1~", {Ext(scan::Home)}},
      {"\x1b[4~", {Ext(scan::End)}},
      // The Linux console: F1..F5, and Shift+F1..F8 sent as F13..F20.
      {"\x1b[[A", {Fn(1)}},
      {"\x1b[[C", {Fn(3)}},
      {"\x1b[[E", {Fn(5)}},
      {"\x1b[25~", {Fn(1, S)}},
      {"\x1b[26~", {Fn(2, S)}},
      {"\x1b[28~", {Fn(3, S)}},
      {"\x1b[29~", {Fn(4, S)}},
      {"\x1b[31~", {Fn(5, S)}},
      {"\x1b[34~", {Fn(8, S)}},
      // rxvt.
      {"\x1b[11~", {Fn(1)}},
      {"\x1b[14~", {Fn(4)}},
      {"\x1b[7~", {Ext(scan::Home)}},
      {"\x1b[8~", {Ext(scan::End)}},
      {"\x1b[13^", {Fn(3, C)}},
      {"\x1b[7^", {Ext(scan::Home, C)}},
      {"\x1b[2$", {Ext(scan::Ins, S)}},
      {"\x1b[24$", {Fn(12, S)}},
      {"\x1b[23@", {Fn(11, C | S)}},
      {"\x1bOa", {Ext(scan::Up, C)}},
      {"\x1bOd", {Ext(scan::Left, C)}},
      {"\x1b[b", {Ext(scan::Down, S)}},
      {"\x1b[c", {Ext(scan::Right, S)}},
      // Modifier parameters: m - 1 is Shift 1, Alt 2, Ctrl 4, Meta 8.
      {"\x1b[1;2P", {Fn(1, S)}},
      {"\x1b[1;5R", {Fn(3, C)}},
      {"\x1b[1;3S", {Fn(4, A)}},
      {"\x1b[13;5~", {Fn(3, C)}},
      {"\x1b[20;5~", {Fn(9, C)}},
      {"\x1b[24;6~", {Fn(12, C | S)}},
      {"\x1b[23;3~", {Fn(11, A)}},
      {"\x1b[1;5D", {Ext(scan::Left, C)}},
      {"\x1b[1;5H", {Ext(scan::Home, C)}},
      {"\x1b[3;2~", {Ext(scan::Del, S)}},
      {"\x1b[1;8A", {Ext(scan::Up, S | A | C)}},
      {"\x1b[1;9A", {Ext(scan::Up, A)}},
      {"\x1b[1;10A", {Ext(scan::Up, S | A)}},
      {"\x1bO5P", {Fn(1, C)}},
      {"\x1bO1;5P", {Fn(1, C)}},
      {"\x1bO2A", {Ext(scan::Up, S)}},
      // st with its keypad in the normal mode: Del and Ins as editing functions.
      {"\x1b[P", {Ext(scan::Del)}},
      {"\x1b[4h", {Ext(scan::Ins)}},
      // Terminology's F1..F4 with modifiers.
      {"\x1b[O3P", {Fn(1, A)}},
      {"\x1b[O2Q", {Fn(2, S)}},
      {"\x1b[O5R", {Fn(3, C)}},
      {"\x1b[O3S", {Fn(4, A)}},
  });
}

TEST(KeyDecoderTest, DecodesTypedBytesAndEscBeforeThem) {
  ExpectDecodes({
      {"a", {Key('a')}},
      {"Zz ~", {Key('Z'), Key('z'), Key(' '), Key('~')}},
      {"\r", {Byte(13)}},
      {"\n", {Byte(10)}},
      {"\t", {Byte(9)}},
      {"\x7f", {Byte(8)}},
      {"\x08", {Byte(8)}},
      {"\x03\x05\x13\x1a\x1c", {Byte(3), Byte(5), Byte(19), Byte(26), Byte(28)}},
      {"\0"s, {Ext(3, C)}},
      {"ab\x1b[Ac", {Key('a'), Key('b'), Ext(scan::Up), Key('c')}},
      // Esc before a key that is no sequence is the Esc key, then that key:
      // a fast typist's Esc and the letter retyped, within the wait.
      {"\x1bq", {kEsc, Key('q')}},
      {"\x1by", {kEsc, Key('y')}},
      {"\x1b"
       "A",
       {kEsc, Key('A')}},
      {"\x1b"
       "1",
       {kEsc, Key('1')}},
      {"\x1b-", {kEsc, Key('-')}},
      {"\x1b ", {kEsc, Key(' ')}},
      {"\x1b\x7f", {kEsc, Byte(8)}},
      {"\x1b\r", {kEsc, Byte(13)}},
      {"\x1b\t", {kEsc, Byte(9)}},
      {"\x1b\x03", {kEsc, Byte(3)}},
      {"\x1b\xc3\xa9", {kEsc, Byte(0x82)}},
      {"\x1b\x1bx", {kEsc, kEsc, Key('x')}},
      // Typed, the letters that would start a terminal's answer are letters too.
      {"\x1bPat", {kEsc, Key('P'), Key('a'), Key('t')}},
      {"\x1b]x\x1b_y", {kEsc, Key(']'), Key('x'), kEsc, Key('_'), Key('y')}},
      // Before a sequence it is Alt with that key, which still counts as the key.
      {"\x1b\x1b[A", {Ext(scan::Up, A)}},
      {"\x1b\x1bOP", {Fn(1, A)}},
      {"\x1b\x1b[20~", {Fn(9, A)}},
      {"\x1b\x1b[1;5A", {Ext(scan::Up, A | C)}},
      // Before a paste's markers: the Esc key, and the paste still a paste.
      {"\x1b\x1b[200~\x1bOR\x1b[201~\x1bOR", {kEsc, Fn(3)}},
      {"\x1b\x1b[201~x", {kEsc, Key('x')}},
      // A sequence broken off by a byte that cannot be in it: the byte is a key of its own.
      {"\x1b[\x03", {kEsc, Key('['), Byte(3)}},
      {"\x1b[1;\x03", {Byte(3)}},
      {"\x1b[1\x1b[B", {Ext(scan::Down)}},
  });
}

TEST(KeyDecoderTest, MapsUtf8AndLatin1ToCodePage437) {
  ExpectDecodes({
      {"\xc3\xa9", {Byte(0x82)}},
      {"\xe2\x94\x80", {Byte(0xC4)}},
      {"\xc3\xa9t\xc3\xa9", {Byte(0x82), Key('t'), Byte(0x82)}},
      {"\xe2\x82\xac", {kRefused}},
      {"\xf0\x9f\x98\x80", {kRefused}},
      {"\xff", {kRefused}},
      {"\x80", {kRefused}},
      {"\xc3(", {kRefused, Key('(')}},
      {"\xc0\xaf", {kRefused, kRefused}},
      {"\xed\xa0\x80", {kRefused, kRefused, kRefused}},
      // The PC's glyphs below space are characters; the control bytes stay keys.
      {"\xe2\x98\xba\xe2\x86\x92\x01\x1a", {KeyPress::Glyph(1), KeyPress::Glyph(26), Byte(1), Byte(26)}},
      {"\xe2\x99\xa5\xc2\xa7\x1b\xe2\x99\xaa", {KeyPress::Glyph(3), KeyPress::Glyph(21), kEsc, KeyPress::Glyph(13)}},
  });
  ExpectDecodes({{"\xe9", {Byte(0x82)}},
                 {"\xa4", {kRefused}},
                 {"\x85", {kRefused}},
                 {"\x1b\xe9", {kEsc, Byte(0x82)}},
                 {"\xb6\xa7", {KeyPress::Glyph(20), KeyPress::Glyph(21)}}},
                {}, TypedText::Latin1);
  // The C and POSIX locales: valid UTF-8 as such, any other byte as ISO-8859-1.
  ExpectDecodes({{"Zo\xc3\xab", {Key('Z'), Key('o'), Byte(0x89)}},
                 {"Zo\xebx", {Key('Z'), Key('o'), Byte(0x89), Key('x')}},
                 {"\xe9\xc3\xa9", {Byte(0x82), Byte(0x82)}},
                 {"\xc3(", {kRefused, Key('(')}},
                 {"\xe2\x82\xac", {kRefused}},
                 {"\xe2\x82x", {Byte(0x83), kRefused, Key('x')}},
                 {"\xb6", {KeyPress::Glyph(20)}}},
                {}, TypedText::Utf8ElseLatin1);
  // A byte that may start UTF-8 waits for the rest as any sequence does.
  KeyDecoder last({}, TypedText::Utf8ElseLatin1);
  EXPECT_EQ(FeedKeys(last, "\xeb", 0), Keys{});
  EXPECT_EQ(FeedKeys(last, {}, KeyDecoder::kEscWaitMs), Keys{Byte(0x89)});
}

TEST(KeyDecoderTest, DropsSequencesThatAreNoKeys) {
  const std::vector<std::string> garbage{
      "\x1b[?1;2c",
      "\x1b[>0;276;0c",
      "\x1b[<0;10;5M",
      "\x1b[<0;10;5m",
      "\x1b[M !!",
      "\x1b[M\x1b\xc3\x80",
      "\x1b[I",
      "\x1b[O",
      "\x1b[200~\x1b[201~",
      "\x1b[99~",
      "\x1b[12;40R",
      "\x1b[2;1$y",
      "\x1b[1 q",
      "\x1b[9u",
      "\x1b[[Z",
      "\x1bOE",
      "\x1b[O1;2P",
      "\x1b[4l",
      "\x1b[" + std::string(1000, '1') + "~",
      "\x1b[" + std::string(300, '0') + "1~",
      "\x1bO" + std::string(500, '5') + "P",
  };
  std::vector<Case> cases;
  for (const std::string& g : garbage) cases.push_back({g + "x", {Key('x')}});
  ExpectDecodes(cases);
  // While the terminal's answers are awaited, its control strings are no keys either.
  const std::vector<std::string> strings{
      "\x1b]11;rgb:0000/0000/0000\x07",
      "\x1b]0;title\x1b\\",
      "\x1bP1$r0m\x1b\\",
      "\x1bP1$r2 q\x1b\\",
      "\x1b]12;rgb:ffff/ffff/ffff\x07",
      "\x1b_Gi=1;OK\x1b\\",
      "\x1b\x1b]0;t\x07",
      "\x1b]" + std::string(2000, 'a') + "\x1b\\",
  };
  cases.clear();
  for (const std::string& g : strings) cases.push_back({g + "x", {Key('x')}});
  ExpectDecodes(cases, {}, TypedText::Utf8, true);
}

// The answers to the start-up questions come out among the keys, framed by
// the same rules for where a string ends: BEL or ST, for DCS as for OSC.
TEST(KeyDecoderTest, PassesTheTerminalsAnswersOn) {
  struct AnswerCase {
    std::string bytes;
    std::vector<TerminalAnswer> answers;
  };
  const AnswerCase cases[] = {
      {"\x1b[?62;22cx", {{'?', "62;22"}}},
      {"\x1bP1$r2 q\x1b\\x", {{'P', "1$r2 q"}}},
      {"\x1bP1$r2 q\ax", {{'P', "1$r2 q"}}},
      {"\x1b]12;rgb:0000/0000/0000\ax", {{']', "12;rgb:0000/0000/0000"}}},
      {"\x1b]12;#fff\x1b\\x", {{']', "12;#fff"}}},
      {"\x1b_Gi=1;OK\x1b\\x", {{'_', "Gi=1;OK"}}},
      // An ESC that starts no ST breaks the string off unanswered.
      {"\x1b]12;#fffx\x1bOPx", {}},
      {"\x1b[>0;276;0cx", {}},
      {"\x1b]" + std::string(2000, 'a') + "\ax", {}},
  };
  for (const AnswerCase& c : cases) {
    for (const bool split : {false, true}) {
      KeyDecoder d;
      d.AwaitAnswers(true);
      std::vector<TerminalInput> got;
      for (std::size_t at = 0; at < c.bytes.size(); at += split ? 1 : c.bytes.size()) {
        const auto inputs = d.Feed(std::string_view(c.bytes).substr(at, split ? 1 : c.bytes.size()), 0);
        got.insert(got.end(), inputs.begin(), inputs.end());
      }
      std::vector<TerminalAnswer> answers;
      Keys keys;
      for (const TerminalInput& input : got) {
        if (const auto* a = std::get_if<TerminalAnswer>(&input)) answers.push_back(*a);
        if (const auto* k = std::get_if<KeyPress>(&input)) keys.push_back(*k);
      }
      EXPECT_EQ(answers, c.answers) << Escaped(c.bytes) << (split ? " byte by byte" : "");
      EXPECT_EQ(keys.back(), Key('x')) << Escaped(c.bytes) << (split ? " byte by byte" : "");
    }
  }
}

TEST(KeyDecoderTest, WaitsForTheRestOfASequence) {
  const std::vector<Case> cases{
      {"\x1b", {kEsc}},
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1b[", {kEsc, Key('[')}},
      {"\x1bO", {kEsc, Key('O')}},
      {"\x1bP", {kEsc, Key('P')}},
      {"\x1b[1;5", {}},
      {"\x1b[M a", {}},
      {"\x1b[O3", {}},
      {"\x1b]0;title", {}},
      {"\x1b]0;title\x1b", {}},
      {"\x1b]" + std::string(400, 'a'), {}},
      {"\xc3", {kRefused}},
      {"\xe2\x82", {kRefused}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.AwaitAnswers(true);
    EXPECT_EQ(FeedKeys(d, c.bytes, 100), Keys{}) << Escaped(c.bytes);
    EXPECT_EQ(d.Deadline(), 200) << Escaped(c.bytes);
    EXPECT_EQ(FeedKeys(d, {}, 199), Keys{}) << Escaped(c.bytes);
    EXPECT_EQ(FeedKeys(d, {}, 200), c.keys) << Escaped(c.bytes);
    EXPECT_EQ(d.Deadline(), -1) << Escaped(c.bytes);
  }
}

// A slow link splits a key's bytes: up to 100 ms between two bytes they are
// still one key; a lone Esc is the Esc key only after 100 ms without a byte.
// Bytes that come after the wait ran out start afresh, even before Expire was called.
TEST(KeyDecoderTest, KeysSplitBySlowLinksStillDecode) {
  struct Timed {
    std::vector<std::pair<std::int64_t, std::string>> reads;  // at ms, bytes
    Keys keys;
  };
  const Timed cases[] = {
      {{{0, "\x1b"}, {30, "O"}, {60, "R"}}, {Fn(3)}},
      {{{0, "\x1b"}, {99, "O"}, {198, "R"}}, {Fn(3)}},
      {{{0, "\x1b["}, {99, "2"}, {198, "0"}, {297, "~"}}, {Fn(9)}},
      {{{0, "\x1b[1;"}, {80, "5"}, {160, "D"}}, {Ext(scan::Left, C)}},
      {{{0, "\xc3"}, {99, "\xab"}}, {Key(static_cast<char>(0x89))}},
      {{{0, "\x1b"}, {100, "O"}, {120, "R"}}, {kEsc, Key('O'), Key('R')}},
      {{{0, "\x1b"}, {50, "O"}, {150, "R"}}, {kEsc, Key('O'), Key('R')}},
      {{{0, "\x1b"}, {100, "[A"}}, {kEsc, Key('['), Key('A')}},
      {{{0, "\x1b"}, {99, "[A"}}, {Ext(scan::Up)}},
  };
  for (const Timed& c : cases) {
    KeyDecoder d;
    Keys got;
    std::string name;
    for (const auto& [at, bytes] : c.reads) {
      name += "@" + std::to_string(at) + " " + Escaped(bytes) + " ";
      // Expire is called whenever the wait runs out before the next read, as the keyboard thread does.
      if (d.Deadline() >= 0 && d.Deadline() <= at) {
        const Keys expired = FeedKeys(d, {}, d.Deadline());
        got.insert(got.end(), expired.begin(), expired.end());
      }
      const Keys keys = FeedKeys(d, bytes, at);
      got.insert(got.end(), keys.begin(), keys.end());
    }
    const Keys tail = FeedKeys(d, {}, c.reads.back().first + KeyDecoder::kEscWaitMs);
    got.insert(got.end(), tail.begin(), tail.end());
    EXPECT_EQ(got, c.keys) << name;
    EXPECT_EQ(d.Deadline(), -1) << name;
  }
  // The same read without Expire in between.
  KeyDecoder late;
  EXPECT_EQ(FeedKeys(late, "\x1b", 0), Keys{});
  EXPECT_EQ(FeedKeys(late, "[A", 100), (Keys{kEsc, Key('['), Key('A')}));
  EXPECT_EQ(late.Deadline(), -1);
  // Nothing waits longer than the one wait: a lone Esc comes at 100 ms, not before.
  KeyDecoder lone;
  EXPECT_EQ(FeedKeys(lone, "\x1b", 0), Keys{});
  EXPECT_EQ(FeedKeys(lone, {}, 99), Keys{});
  EXPECT_EQ(FeedKeys(lone, {}, 100), Keys{kEsc});
}

// Between the paste markers everything is text: a line end is Enter, escape
// sequences and control bytes are no keys, and after the end keys are keys.
TEST(KeyDecoderTest, APasteIsTypedAsText) {
  const std::string start = "\x1b[200~";
  const std::string end = "\x1b[201~";
  ExpectDecodes({
      {start + "Zo\xc3\xab" + end, {Key('Z'), Key('o'), Key(static_cast<char>(0x89))}},
      {start + "a\rb\nc\r\nd\n\ne" + end,
       {Key('a'), kEnter, Key('b'), kEnter, Key('c'), kEnter, Key('d'), kEnter, kEnter, Key('e')}},
      {start + "\x1bOR\x1b[20~\x1b[1;5P\x1b\x1b[Ax" + end, {Key('x')}},
      {start + "\x03\x1a\x7f\x08\x00\x1bq\ty"s + end, {kTab, Key('y')}},
      {start + "\x1b[<0;10;5M\x1b[200~z" + end + "\x1bOR", {Key('z'), Fn(3)}},
      {start + "\xe2\x82\xac" + end, {kRefused}},
      {"\x1bOR" + start + end + "\r", {Fn(3), kEnter}},
      // The end marker ends a paste whatever came before it: the keys after
      // it act at once, with no wait left.
      {start + "abc\x1b" + end + "\x1bOR", {Key('a'), Key('b'), Key('c'), Fn(3)}},
      {start + "a\x1b\x1b" + end + "\x1b[20~", {Key('a'), Fn(9)}},
      {start + "a\x1b[" + end + "\x1bx", {Key('a'), kEsc, Key('x')}},
      {start + "a\x1b[1;" + end + "\x03", {Key('a'), Byte(3)}},
      {start + "a\x1bO" + end + "\x1b[A", {Key('a'), Ext(scan::Up)}},
      {start + "a\x1b[M" + end + "\x1b[B", {Key('a'), Ext(scan::Down)}},
      {start + "a\x1b[<0;5" + end + "\x1bOR", {Key('a'), Fn(3)}},
      {start + "a\x1b]0;title" + end + "\x1bOR", {Key('a'), Fn(3)}},
      {start + "a\x1bP1$r" + end + "\x1bOR", {Key('a'), Fn(3)}},
      {start + "a\xc3" + end + "b", {Key('a'), kRefused, Key('b')}},
      {start + "a\x1b[" + std::string(300, '1') + end + "\x1bOR", {Key('a'), Fn(3)}},
      {start + "a\x1b]" + std::string(300, 'x') + end + "\x1bOR", {Key('a'), Fn(3)}},
  });
  // Split over reads and slow, it stays a paste.
  KeyDecoder d;
  EXPECT_EQ(FeedKeys(d, start + "a\x1b", 0), Keys{Key('a')});
  EXPECT_EQ(FeedKeys(d, "OR", 50), Keys{});
  EXPECT_EQ(FeedKeys(d, {}, 50 + KeyDecoder::kEscWaitMs), Keys{});
  EXPECT_EQ(FeedKeys(d, "b", 900), Keys{Key('b')});
  EXPECT_EQ(FeedKeys(d, end + "\x1bOR", 950), Keys{Fn(3)});
  // A paste whose end never comes ends after a second without a byte.
  KeyDecoder cut;
  EXPECT_EQ(FeedKeys(cut, start + "a", 0), Keys{Key('a')});
  EXPECT_EQ(cut.Deadline(), KeyDecoder::kPasteIdleMs);
  EXPECT_EQ(FeedKeys(cut, {}, KeyDecoder::kPasteIdleMs), Keys{});
  EXPECT_EQ(cut.Deadline(), -1);
  EXPECT_EQ(FeedKeys(cut, "\x1bOR", 2000), Keys{Fn(3)});
}

// The strings of an rxvt entry, a Del key that sends DEL, and two made-up keys where one string starts the other.
TerminfoKeys SampleTerminfo() {
  // The kf13 to kf22 strings select a numbering in which kf13 is Shift+F3, so ESC [25~ changes its
  // meaning from the built-in Shift+F1.
  return TerminfoKeys::FromStrings({{"kf13", "\x1b[25~"},
                                    {"kf20", "\x1b[34~"},
                                    {"kf21", "\x1b[23$"},
                                    {"kf22", "\x1b[24$"},
                                    {"kdch1", "\x7f"},
                                    {"kf1", "\x1b[9z"},
                                    {"kf2", "\x1b[9z!"}});
}

TEST(KeyDecoderTerminfo, EntryStringsComeFirst) {
  ExpectDecodes(
      {
          {"\x1b[25~", {Fn(3, S)}},
          {"\x1b[34~", {Fn(10, S)}},
          {"\x1b[23$", {Fn(11, S)}},
          {"\x1b[25^", {Fn(3, C | S)}},
          {"\x1b[28~", {Fn(3, S)}},
          {"\x7f", {Ext(scan::Del)}},
          {"\x1b\x7f", {kEsc, Ext(scan::Del)}},
          {"\x1b[9z!", {Fn(2)}},
          {"\x1b[9zx", {Fn(1), Key('x')}},
          {"\x1b[A", {Ext(scan::Up)}},
      },
      SampleTerminfo());
  KeyDecoder d(SampleTerminfo());
  EXPECT_EQ(FeedKeys(d, "\x1b[9z", 0), Keys{});
  EXPECT_EQ(FeedKeys(d, {}, KeyDecoder::kEscWaitMs), Keys{Fn(1)});
}

TEST(KeyDecoderTerminfo, MapsCapabilityNames) {
  struct CapCase {
    std::vector<std::pair<std::string, std::string>> caps;
    std::string value;
    KeyPress key;
  };
  // This layout numbers the function keys in blocks of twelve, one block for each set of
  // modifiers: kf27 is 27 - 24 = F3 with Ctrl, and kf63 is 63 - 60 = F3 with Alt and Shift.
  const std::vector<std::pair<std::string, std::string>> xterm{
      {"kf13", "\x1b[1;2P"}, {"kf24", "\x1b[24;2~"}, {"kf27", "\x1b[1;5R"},  {"kf36", "\x1b[24;5~"},
      {"kf37", "\x1b[1;6P"}, {"kf49", "\x1b[1;3P"},  {"kf60", "\x1b[24;3~"}, {"kf63", "\x1b[1;4R"}};
  // Both strings here also stand in the rxvt list below. Only kf21 and kf22 tell the two apart,
  // and they turn kf13 from Shift+F1 into Shift+F3.
  const std::vector<std::pair<std::string, std::string>> linuxCaps{{"kf13", "\x1b[25~"}, {"kf20", "\x1b[34~"}};
  const std::vector<std::pair<std::string, std::string>> rxvt{
      {"kf13", "\x1b[25~"}, {"kf20", "\x1b[34~"}, {"kf21", "\x1b[23$"}, {"kf22", "\x1b[24$"}};
  // The digit at the end of a name counts like the modifier parameter of a sequence: kLFT5 is 5 -
  // 1 = 4, Ctrl, and kHOM8 is 7, all three modifiers. Without a digit, kDC is Shift+Del.
  const std::vector<std::pair<std::string, std::string>> other{
      {"kf12", "\x1b[24~"},   {"kcuu1", "\x1bOA"},  {"kcub1", "\x1bOD"},    {"khome", "\x1bOH"},
      {"knp", "\x1b[6~"},     {"kbs", "\x08"},      {"kcbt", "\x1b[Z"},     {"kri", "\x1b[1;2A"},
      {"kLFT5", "\x1b[1;5D"}, {"kDC", "\x1b[3;2~"}, {"kNXT3", "\x1b[6;3~"}, {"kHOM8", "\x1b[1;8H"}};
  const std::vector<CapCase> cases{
      {xterm, "\x1b[1;2P", Fn(1, S)},
      {xterm, "\x1b[24;2~", Fn(12, S)},
      {xterm, "\x1b[1;5R", Fn(3, C)},
      {xterm, "\x1b[24;5~", Fn(12, C)},
      {xterm, "\x1b[1;6P", Fn(1, C | S)},
      {xterm, "\x1b[1;3P", Fn(1, A)},
      {xterm, "\x1b[24;3~", Fn(12, A)},
      {xterm, "\x1b[1;4R", Fn(3, A | S)},
      {linuxCaps, "\x1b[25~", Fn(1, S)},
      {linuxCaps, "\x1b[34~", Fn(8, S)},
      {rxvt, "\x1b[25~", Fn(3, S)},
      {rxvt, "\x1b[34~", Fn(10, S)},
      {rxvt, "\x1b[23$", Fn(11, S)},
      {rxvt, "\x1b[24$", Fn(12, S)},
      {other, "\x1b[24~", Fn(12)},
      {other, "\x1bOA", Ext(scan::Up)},
      {other, "\x1bOD", Ext(scan::Left)},
      {other, "\x1bOH", Ext(scan::Home)},
      {other, "\x1b[6~", Ext(scan::PgDn)},
      {other, "\x08", Byte(8)},
      {other, "\x1b[Z", Ext(15, S)},
      {other, "\x1b[1;2A", Ext(scan::Up, S)},
      {other, "\x1b[1;5D", Ext(scan::Left, C)},
      {other, "\x1b[3;2~", Ext(scan::Del, S)},
      {other, "\x1b[6;3~", Ext(scan::PgDn, A)},
      {other, "\x1b[1;8H", Ext(scan::Home, S | A | C)},
  };
  for (const CapCase& c : cases) {
    const TerminfoKeys keys = TerminfoKeys::FromStrings(c.caps);
    const auto found = std::find_if(keys.entries.begin(), keys.entries.end(),
                                    [&](const auto& entry) { return entry.first == c.value; });
    // Has to stop the test, since the next line reads through the iterator.
    ASSERT_NE(found, keys.entries.end()) << Escaped(c.value);
    EXPECT_EQ(found->second, c.key) << Escaped(c.value);
  }

  // Unknown names, printable strings, and keys past kf12 in a layout not known are left out.
  const TerminfoKeys none = TerminfoKeys::FromStrings({{"kf1", "a"},
                                                       {"kfoo", "\x1b[9~"},
                                                       {"kf13", "\x1b[99~"},
                                                       {"kf14", "\x1b[98~"},
                                                       {"kUP9", "\x1b[1;9A"},
                                                       {"kf2", ""}});
  // Accepting the printable "a" would turn the typed letter into F1. kf13 and kf14 carry strings
  // that fit none of the layouts above, so their numbers say nothing about the key.
  EXPECT_TRUE(none.entries.empty());
}

TEST(KeyDecoderTerminfo, ReadsTheCurrentEntry) {
  // Puts the current terminal aside, so that the next line sees the case of no terminal at all,
  // which must give an empty list.
  TERMINAL* const saved = set_curterm(nullptr);
  EXPECT_TRUE(TerminfoKeys::FromCurrentTerminal().entries.empty());
  int status = 0;
  // With a place for the status, setupterm returns an error when there is no entry; with a null
  // pointer it would print a message and exit the test program.
  if (setupterm("xterm", 1, &status) != 0) {  // 0 is OK
    set_curterm(saved);
    GTEST_SKIP() << "no terminfo entry for xterm";
  }
  const TerminfoKeys keys = TerminfoKeys::FromCurrentTerminal();
  // The order matters: del_curterm frees the entry just loaded, so the keys are read before it,
  // and the saved terminal is put back only after it. Otherwise cur_term would be the saved one
  // and that would be freed.
  del_curterm(cur_term);
  set_curterm(saved);
  // Looks for the string and its key as a pair, so a string mapped to the wrong key does not count
  // as found.
  const auto has = [&](const std::string& value, KeyPress key) {
    return std::find(keys.entries.begin(), keys.entries.end(), std::pair{value, key}) != keys.entries.end();
  };
  EXPECT_TRUE(has("\x1bOP", Fn(1)));
  EXPECT_TRUE(has("\x1b[1;2P", Fn(1, S)));
  EXPECT_TRUE(has("\x1b[24;5~", Fn(12, C)));
  EXPECT_TRUE(has("\x1bOA", Ext(scan::Up)));
  EXPECT_TRUE(has("\x1b[1;5A", Ext(scan::Up, C)));
}

// A key carries either a character or a scan code: comparing the two conditions with != is true
// when exactly one of them holds. A refused key must equal the plain Refused, with nothing else
// set.
bool WellFormed(const KeyPress& key) {
  if (key.refused) return key == KeyPress::Refused();
  return (key.ch != 0) != (key.scan != 0);
}

// Random bytes, heavy in the ones that start and end sequences.
std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  // A character that is repeated is drawn more often: ESC stands here four times and [ three
  // times.
  static const std::string kAlphabet = "\x1b\x1b\x1b\x1b[[[O]P_;;0123456789~^$@ABCDHPQRSZabcdMm<?\x07\\\x7f\r\t\x03x";
  std::string out;
  // The last piece may run past n, so the result can be longer than asked for. One draw serves all
  // choices of a round: of 200 remainders, 1 makes a long sequence, 49 any byte at all and 150 a
  // character from the alphabet.
  while (out.size() < n) {
    const std::uint32_t r = rng();
    if (r % 200 == 0) {  // sequences long enough to be skipped rather than kept
      static const std::array<std::string, 4> kStarts{"\x1b[", "\x1bO", "\x1b]", ""};
      // Appends 250 to 269 digits and one character picked from the literal, so that some of these
      // sequences end properly and others are broken off by a new ESC.
      out += kStarts[(r >> 8) % 4] + std::string(250 + (r >> 10) % 20, '1') + "$~x\x1b"[(r >> 16) % 4];
    } else if (r % 4 == 0) {
      out += static_cast<char>((r >> 8) & 0xFF);
    } else {
      out += kAlphabet[(r >> 8) % kAlphabet.size()];
    }
  }
  return out;
}

TEST(KeyDecoderFuzz, RandomBytesDecodeAlikeHoweverSplit) {
  std::mt19937 rng(20240611);
  for (const bool utf8 : {true, false}) {
    const std::string bytes = RandomBytes(rng, 100000);
    KeyDecoder whole({}, utf8);
    Keys once = FeedKeys(whole, bytes, 0);
    const Keys tail = FeedKeys(whole, {}, KeyDecoder::kEscWaitMs);
    once.insert(once.end(), tail.begin(), tail.end());

    KeyDecoder split({}, utf8);
    Keys pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = 1 + rng() % 40;
      const Keys keys = FeedKeys(split, std::string_view(bytes).substr(at, n), 0);
      pieces.insert(pieces.end(), keys.begin(), keys.end());
      at += n;
    }
    const Keys splitTail = FeedKeys(split, {}, KeyDecoder::kEscWaitMs);
    pieces.insert(pieces.end(), splitTail.begin(), splitTail.end());

    ASSERT_EQ(once.size(), pieces.size()) << "utf8 " << utf8;
    EXPECT_TRUE(once == pieces) << "utf8 " << utf8;
    EXPECT_TRUE(std::all_of(once.begin(), once.end(), WellFormed));
    EXPECT_EQ(whole.Deadline(), -1);
    EXPECT_EQ(split.Deadline(), -1);

    // With time passing between reads, and waits running out in between.
    KeyDecoder timed({}, utf8);
    std::int64_t now = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = 1 + rng() % 40;
      const Keys keys = FeedKeys(timed, std::string_view(bytes).substr(at, n), now);
      EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), WellFormed));
      at += n;
      now += rng() % 40;
      if (rng() % 3 == 0 && timed.Deadline() >= 0) FeedKeys(timed, {}, timed.Deadline());
    }
    FeedKeys(timed, {}, now + KeyDecoder::kEscWaitMs);
    EXPECT_EQ(timed.Deadline(), -1);
  }
}

}  // namespace
}  // namespace testing
}  // namespace merivand
