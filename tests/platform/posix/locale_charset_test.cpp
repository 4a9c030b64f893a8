// The locale's answers come from a child process: the same as setting the
// locale here would give, while this process's own locale stays C.
#include "platform/posix/locale_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace merivand {
namespace {

// Sets LC_ALL for the test and puts back what was there.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* value) {
    if (const char* was = std::getenv("LC_ALL")) saved_ = was;
    setenv("LC_ALL", value, 1);
  }
  ~LocaleEnvironment() {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(LocaleCharset, AnswersAsTheLibrarySetsTheLocaleAndLeavesThisProcessInC) {
  struct Case {
    const char* lcAll;
    bool utf8;
    bool plain;
  };
  const Case cases[] = {
      {"C", false, true},
      {"POSIX", false, true},
      {"C.UTF-8", true, false},
      // Named, but not there: the library stays in C.
      {"xx_XX.UTF-8", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcAll);
    const LocaleEnvironment environment(c.lcAll);
    const LocaleCharset charset = AskLocaleCharset();
    EXPECT_EQ(charset.utf8, c.utf8);
    EXPECT_EQ(charset.plain, c.plain);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
}

}  // namespace
}  // namespace merivand
