#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"

namespace merivand {
namespace {

// A name in UTF-8 (a queue, a path) on the PC's screen: its letters where
// the code page has them, a stand-in where not, and for bytes that are no
// UTF-8.
TEST(Cp437TextTest, PutsUtf8InThePcsCharacters) {
  const struct {
    const char* name;
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"ASCII", "office-2", "office-2"},
      {"a letter the code page has",
       "dr\xc3\xbc"
       "cker",
       "dr\x81"
       "cker"},
      {"three-byte box drawing", "\xe2\x94\x82", "\xb3"},
      {"a letter it lacks",
       "\xe2\x82\xac"
       "uro",
       "?uro"},
      {"four bytes, not in it", "a\xf0\x9f\x96\xa8z", "a?z"},
      {"Latin-1, not UTF-8",
       "dr\xfc"
       "cker",
       "dr?cker"},
      {"cut short at the end", "ab\xc3", "ab?"},
      {"an overlong form", "\xc0\xaf", "??"},
      {"control bytes stay", "a\tb", "a\tb"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Text(c.utf8), c.cp437) << c.name;
}

}  // namespace
}  // namespace merivand
