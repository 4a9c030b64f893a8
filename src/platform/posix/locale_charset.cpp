/*
 * Learns whether the locale is UTF-8 and whether it is plain C or POSIX, in a forked child that
 * sends both answers back through a pipe as one digit. Without a pipe, a child or a valid digit,
 * the calling process asks for itself.
 */
#include "platform/posix/locale_charset.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "platform/posix/descriptors.h"

namespace merivand {
namespace {

// The child answers at once: it reads a file or two.
constexpr int kAnswerWaitMs = 1000;

LocaleCharset AskHere() {
  LocaleCharset charset;
  const char* name = std::setlocale(LC_CTYPE, "");
  charset.plain = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
  const char* codeset = ::nl_langinfo(CODESET);
  charset.utf8 = codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  return charset;
}

}  // namespace

LocaleCharset AskLocaleCharset() {
  int answerRead = -1;
  int answerWrite = -1;
  if (!MakeNonBlockingPipe(answerRead, answerWrite)) return AskHere();
  const pid_t child = ::fork();
  if (child < 0) {
    CloseDescriptor(answerRead);
    CloseDescriptor(answerWrite);
    return AskHere();
  }
  if (child == 0) {
    const LocaleCharset charset = AskHere();
    // Bit 0 is utf8, bit 1 plain: '1' is a UTF-8 locale, '2' the C locale.
    const char answer = static_cast<char>('0' + (charset.utf8 ? 1 : 0) + (charset.plain ? 2 : 0));
    [[maybe_unused]] const ssize_t written = ::write(answerWrite, &answer, 1);
    ::_exit(0);
  }
  // With this end closed too, a child that dies unanswered shows as end of file, not as the full
  // wait.
  CloseDescriptor(answerWrite);
  char answer = 0;
  ssize_t got = -1;
  pollfd ready{answerRead, POLLIN, 0};
  if (::poll(&ready, 1, kAnswerWaitMs) > 0) got = ::read(answerRead, &answer, 1);
  CloseDescriptor(answerRead);
  // Killed first, or the waitpid below could wait for a stuck child without end.
  if (got != 1) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != 1 || answer < '0' || answer > '3') return AskHere();
  const int bits = answer - '0';
  return {(bits & 1) != 0, (bits & 2) != 0};
}

}  // namespace merivand
