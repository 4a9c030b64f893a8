#include "platform/terminal/terminal_report_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/decoded_keys.h"
#include "support/key_presses.h"
#include "support/text.h"

namespace merivand {
namespace {

using testing::Ext;
using testing::Fn;
using testing::Key;
using testing::KeysOf;

// Reply to the device attributes request ESC [ c, which TerminalQuestions puts last. A terminal
// answers in order, so once this arrives no earlier answer is still to come.
constexpr std::string_view kFence = "\x1b[?62;22c";

struct Case {
  const char* name;
  std::string answers;
  std::optional<int> shape;
  std::string colour;
  std::vector<KeyPress> typed;
  // Bytes still waiting in the decoder, for the keyboard thread to go on with.
  bool leftWaiting = false;
};

// The shape comes from the digit before " q", not from the validity digit: 1$r2 q gives 2 and 0$r4
// q still gives 4, while 0$r alone gives no shape.
const Case kCases[] = {
    {"xterm: a steady block", "\x1bP1$r2 q\x1b\\" + std::string(kFence), 2, "", {}},
    {"an early xterm's swapped validity", "\x1bP0$r4 q\x1b\\" + std::string(kFence), 4, "", {}},
    {"the request refused", "\x1bP0$r\x1b\\" + std::string(kFence), std::nullopt, "", {}},
    {"no DECRQSS: only the fence", std::string(kFence), std::nullopt, "", {}},
    {"urxvt: the cursor colour, ended by BEL",
     "\x1b]12;rgb:0000/0000/0000\a" + std::string(kFence),
     std::nullopt,
     "rgb:0000/0000/0000",
     {}},
    {"the cursor colour, ended by ST", "\x1b]12;#ffffff\x1b\\" + std::string(kFence), std::nullopt, "#ffffff", {}},
    {"a colour that is no plain text is not kept", "\x1b]12;rgb:00 00;x\a" + std::string(kFence), std::nullopt, "", {}},
    // A control string ends at BEL or ST alike, as every other string the terminal sends.
    {"the shape, ended by BEL", "\x1bP1$r4 q\a" + std::string(kFence), 4, "", {}},
    {"keys typed meanwhile are kept, answers are not",
     "a\x1b[A\x1bP1$r6 q\x1b\\b\x1bOP" + std::string(kFence) + "c",
     6,
     "",
     {Key('a'), Ext(scan::Up), Key('b'), Fn(1), Key('c')}},
    {"no fence: whatever came", "x\x1b[1;5D", std::nullopt, "", {Key('x'), Ext(scan::Left, ModCtrl)}},
    {"an answer cut off waits in the decoder", "\x1bP1$r2", std::nullopt, "", {}, true},
};

// Every case reads the same whole and byte by byte.
TEST(TerminalReport, PicksTheAnswersOutOfWhatTheTerminalSends) {
  for (const Case& c : kCases) {
    for (const bool split : {false, true}) {
      KeyDecoder decoder;
      TerminalReportReader reader(decoder);
      if (split) {
        // The view points at the loop variable, so it is valid only during this one Feed call.
        for (const char b : c.answers) reader.Feed(std::string_view(&b, 1), 0);
      } else {
        reader.Feed(c.answers, 0);
      }
      const TerminalReport r = reader.Finish();
      const std::string name = std::string(c.name) + (split ? ", byte by byte" : "");
      EXPECT_EQ(r.cursorShape, c.shape) << name;
      EXPECT_EQ(r.cursorColour, c.colour) << name;
      EXPECT_EQ(KeysOf(r.typed), c.typed) << name;
      EXPECT_EQ(r.typed.size(), c.typed.size()) << name << ": only keys are left";
      // A deadline of zero or more means the decoder still holds unfinished bytes: after ESC P1$r2
      // typed is empty, yet a deadline is set.
      EXPECT_EQ(decoder.Deadline() >= 0, c.leftWaiting) << name;
    }
  }
}

// Once the answers are in, what would start one is typed: Esc and a letter.
TEST(TerminalReport, AfterTheAnswersTheirIntroducersAreTypedKeys) {
  KeyDecoder decoder;
  TerminalReportReader reader(decoder);
  reader.Feed("\x1bP1$r2 q\x1b\\" + std::string(kFence), 0);
  EXPECT_EQ(reader.Finish().cursorShape, 2);
  EXPECT_EQ(KeysOf(decoder.Feed("\x1bPat\x1b]x", 1)),
            (std::vector<KeyPress>{Key(27), Key('P'), Key('a'), Key('t'), Key(27), Key(']'), Key('x')}));
}

TEST(TerminalReport, AsksTheShapeAndTheColourBeforeTheFence) {
  EXPECT_EQ(TerminalQuestions(true, false), "\x1bP$q q\x1b\\\x1b[c");
  EXPECT_EQ(TerminalQuestions(true, true), "\x1bP$q q\x1b\\\x1b]12;?\a\x1b[c");
  EXPECT_EQ(TerminalQuestions(false, false), "\x1b[c");
}

// The fence ends the wait: with a minute to wait, the answer comes back at
// once (a hang here shows the fence is not seen). Silence ends with the wait.
TEST(TerminalReport, TheFenceEndsTheWaitAndSilenceTheTimeOut) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::string asked;
  const auto terminal = [&](std::string_view q) {
    asked += q;
    const std::string answer = "\x1bP1$r4 q\x1b\\" + std::string(kFence);
    ASSERT_EQ(::write(ends[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  };
  KeyDecoder decoder;
  const TerminalReport answered = AskTerminal(terminal, ends[0], "?", 60000, decoder);
  EXPECT_EQ(asked, "?");
  EXPECT_EQ(answered.cursorShape, 4);
  EXPECT_TRUE(answered.typed.empty());

  // The write end stays open, so the call meets silence and not end of file. A shape answer left
  // unread by the first call would show up here.
  const TerminalReport silent = AskTerminal([](std::string_view) {}, ends[0], "?", 20, decoder);
  EXPECT_EQ(silent.cursorShape, std::nullopt);
  EXPECT_TRUE(silent.typed.empty());
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace merivand
