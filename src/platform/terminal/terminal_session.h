// The controlling terminal while the program runs: raw mode, and the way
// back to the terminal's own modes on every way out (normal end, signals,
// crashes). The keyboard thread (input_thread.h) reads it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace merivand {

class TerminalSession {
 public:
  // The longest restore sequence kept; the signal handlers can only use a
  // buffer prepared in advance.
  static constexpr std::size_t kMaxRestoreBytes = 1024;

  // Opens /dev/tty rather than standard input and output, so redirection does
  // not move the screen, and puts it in raw mode. No terminal, or one it
  // cannot draw on (TERM unset, dumb, or without cursor addressing): nullptr
  // and a one-line reason in `error`, nothing written to the terminal. Only
  // one session may be open at a time.
  static std::unique_ptr<TerminalSession> Open(std::string& error);

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  // Restores the terminal and puts back the signal dispositions found at Open.
  ~TerminalSession();

  int fd() const { return fd_; }
  // The terminal's size now (asked on every call; 24x80 when it cannot say).
  int rows() const;
  int cols() const;
  // Both, asked once.
  struct Size {
    int rows = 0;
    int cols = 0;
  };
  Size size() const;
  // The locale's character set is UTF-8.
  bool utf8() const { return utf8_; }
  // The locale is C or POSIX: it says nothing of what the terminal sends.
  bool plainLocale() const { return plainLocale_; }
  // TERM.
  const std::string& term() const { return term_; }
  // Standard input and output both reach a terminal (neither is redirected).
  static bool Interactive();

  // Writes everything to the terminal.
  void Write(std::string_view bytes);
  // Writes the bytes only if the terminal takes them at once, whole; never
  // waits. For the keyboard thread, which must not hang on the screen.
  bool WriteIfRoom(std::string_view bytes);

  // The bytes that put the screen back (colours, cursor), written before the
  // modes are restored, still in raw mode: line ends must be "\r\n".
  // Longer than kMaxRestoreBytes: only that many are kept. A signal handler
  // writes the last sequence set whole, never part of the next.
  void SetRestoreSequence(std::string_view bytes);
  // Writes the restore sequence and brings back the terminal's modes as
  // found at Open. Only the first call does anything.
  void Restore();

  // The same when the program's flow is stuck (in a write to a terminal
  // that is not being read, say): it writes for a moment at most, sets the
  // modes at once, and may run beside a Restore that hangs. For the way out.
  static void RestoreNow();

  // Ends the process by `signo` after the terminal was restored, so the
  // caller sees how it ended: default action, unblocked, raised.
  [[noreturn]] static void EndBySignal(int signo);

  // The signal handlers write the number of each forwarded signal (outside
  // ends, resizes, continues) to this non-blocking pipe end.
  int signalFd() const { return signalRead_; }
  // Raw mode again after a continue, when the terminal is still ours and we
  // are in the foreground.
  void EnterRawMode();

 private:
  TerminalSession() = default;

  int fd_ = -1;
  int quickFd_ = -1;
  bool utf8_ = false;
  bool plainLocale_ = false;
  bool hasTerminfo_ = false;
  bool handlersInstalled_ = false;
  std::string term_;
  // The signal handlers write the signal's number here; the keyboard thread reads it.
  int signalRead_ = -1;
  int signalWrite_ = -1;
};

}  // namespace merivand
