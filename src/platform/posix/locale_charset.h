// What the user's locale says of the terminal's text.
#pragma once

namespace merivand {

struct LocaleCharset {
  // The locale's character set is UTF-8.
  bool utf8 = false;
  // The locale is C or POSIX (also when the one named cannot be set), which
  // says nothing of the terminal's.
  bool plain = false;
};

// The character locale the environment names (LC_ALL, LC_CTYPE, LANG), as
// the C library sets it. Asked in a short-lived child process where one can
// be had: setting a locale maps its tables and runs the library's loader, a
// quarter of a MiB the program would keep resident for these two answers.
// This process's own locale stays C. Call it before any thread is started.
LocaleCharset AskLocaleCharset();

}  // namespace merivand
