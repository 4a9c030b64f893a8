// Mouse reports among the keys: decoded as button events, never as typed characters.
#include "platform/terminal/mouse_report.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace merivand {

static void PrintTo(const MouseEvent& m, std::ostream* os) {
  *os << (m.action == MouseAction::Press ? "Press" : "Release") << "(button " << m.button << ", " << m.row << ","
      << m.column << ", mods " << int(m.mods) << ")";
}

static void PrintTo(const KeyPress& k, std::ostream* os) {
  *os << "Key(ch " << int(k.ch) << ", scan " << int(k.scan) << ", mods " << int(k.mods) << ")";
}

namespace testing {
namespace {

using Inputs = std::vector<TerminalInput>;

TerminalInput Down(int row, int column, int button = 1, std::uint8_t mods = 0) {
  return MouseEvent{MouseAction::Press, button, row, column, mods};
}
TerminalInput Up(int row, int column, int button = 1, std::uint8_t mods = 0) {
  return MouseEvent{MouseAction::Release, button, row, column, mods};
}
TerminalInput Key(char c) { return KeyPress::Char(static_cast<std::uint8_t>(c)); }

// Legacy form: each value plus 32, as one byte.
std::string Legacy(int code, int column, int row) {
  return std::string("\x1b[M") + static_cast<char>(code + 32) + static_cast<char>(column + 32) +
         static_cast<char>(row + 32);
}

TEST(MouseReport, DecodedInOrderWithTheKeysHoweverSplit) {
  struct Case {
    std::string bytes;
    Inputs inputs;
  };
  const std::vector<Case> cases{
      {"\x1b[<0;55;22M\x1b[<0;55;22m", {Down(22, 55), Up(22, 55)}},
      {"a\x1b[<0;3;22Mb\x1b[<0;24;22mc", {Key('a'), Down(22, 3), Key('b'), Up(22, 24), Key('c')}},
      {"\x1b[<2;10;5M\x1b[<1;10;5m", {Down(5, 10, 3), Up(5, 10, 2)}},
      {"\x1b[<16;70;22M\x1b[<8;70;22M\x1b[<4;1;1M",
       {Down(22, 70, 1, ModCtrl), Down(22, 70, 1, ModAlt), Down(1, 1, 1, ModShift)}},
      {"\x1b[<0;200;100M", {Down(100, 200)}},
      // Motion, the wheel and the extra buttons are consumed and give nothing.
      {"\x1b[<32;10;5M\x1b[<35;10;5M\x1b[<64;10;5M\x1b[<65;10;5M\x1b[<128;1;1Mx", {Key('x')}},
      // Reports that cannot be read are consumed whole all the same.
      {"\x1b[<0;10M\x1b[<0;0;5M\x1b[<;1;1M\x1b[<0;1;1;1M\x1b[<0;99999;1Mx", {Key('x')}},
      // The old form: press, then a release that does not say which button.
      {Legacy(0, 55, 22) + Legacy(3, 55, 22), {Down(22, 55), Up(22, 55, 0)}},
      {Legacy(2, 1, 1) + Legacy(64, 1, 1) + Legacy(32, 1, 1) + "x", {Down(1, 1, 3), Key('x')}},
      // An Esc pressed just before a click does not turn the click into a key.
      {"\x1b\x1b[<0;5;5M", {Down(5, 5)}},
  };
  for (const Case& c : cases) {
    KeyDecoder whole;
    EXPECT_EQ(whole.Feed(c.bytes, 0), c.inputs) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(whole.Deadline(), -1) << ::testing::PrintToString(c.bytes);
    KeyDecoder split;
    Inputs got;
    for (const char b : c.bytes) {
      const Inputs part = split.Feed(std::string(1, b), 0);
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, c.inputs) << ::testing::PrintToString(c.bytes) << " byte by byte";
  }
}

TEST(MouseReport, ACutOffReportTypesNothing) {
  for (const std::string bytes : {"\x1b[<0;55;2", "\x1b[<0;55", "\x1b[M", "\x1b[M !"}) {
    KeyDecoder d;
    EXPECT_EQ(d.Feed(bytes, 0), Inputs{}) << ::testing::PrintToString(bytes);
    EXPECT_EQ(d.Feed({}, KeyDecoder::kEscWaitMs), Inputs{}) << ::testing::PrintToString(bytes);
  }
}

TEST(MouseReport, SwitchAsksForButtonsOnlyInTheSgrForm) {
  EXPECT_EQ(MouseReportingSwitch(true), "\x1b[?1000h\x1b[?1006h");
  EXPECT_EQ(MouseReportingSwitch(false), "\x1b[?1006l\x1b[?1000l");
}

}  // namespace
}  // namespace testing
}  // namespace merivand
