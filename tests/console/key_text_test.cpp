/*
 * Checks that KeyText turns a press into text: a plain character stands for itself, an extended
 * key becomes a zero byte and one code byte chosen by key and modifier, and a refused press gives
 * no text.
 */
#include "console/key_text.h"

#include <gtest/gtest.h>

namespace merivand {
namespace {

TEST(KeyText, ReadKeyTextFoldsTheModifiersLikeTheOldKeyboard) {
  const struct {
    KeyPress key;
    // Texts that start with a zero byte are built with their length, 2, because std::string would
    // otherwise stop at that byte and come out empty.
    std::string text;
  } cases[] = {
      {KeyPress::Char('a'), "a"},
      {KeyPress::Extended(scan::F1), std::string("\0;", 2)},
      {KeyPress::Extended(scan::F1, ModShift), std::string("\0T", 2)},
      {KeyPress::Extended(scan::F10, ModCtrl), std::string("\0g", 2)},
      {KeyPress::Extended(61, ModAlt), std::string("\0j", 2)},
      {KeyPress::Extended(scan::F11), std::string("\0\x85", 2)},
      {KeyPress::Extended(scan::F12, ModAlt), std::string("\0\x8c", 2)},
      {KeyPress::Extended(scan::Left, ModCtrl), std::string("\0s", 2)},
      {KeyPress::Extended(scan::Right, ModCtrl), std::string("\0t", 2)},
      {KeyPress::Extended(scan::Up), std::string("\0H", 2)},
      {KeyPress::Extended(2, ModAlt), std::string("\0x", 2)},      // Alt+1
      {KeyPress::Extended(30, ModAlt), std::string("\0\x1e", 2)},  // Alt+A
      {KeyPress::Refused(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyText(c.key), c.text) << int(c.key.scan) << "/" << int(c.key.mods);
}

}  // namespace
}  // namespace merivand
