// The controlling terminal while the program runs: raw mode, the way back to
// the terminal's own modes on every way out (normal end, signals, crashes),
// and the keyboard thread that turns typed bytes into key presses.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "services/display.h"
#include "services/key_decoder.h"
#include "services/keyboard.h"

namespace merivand {

class TerminalDisplay;

class TerminalSession {
 public:
  // The longest restore sequence kept; the signal handlers can only use a
  // buffer prepared in advance.
  static constexpr std::size_t kMaxRestoreBytes = 1024;

  // Opens /dev/tty rather than standard input and output, so redirection does
  // not move the screen, and puts it in raw mode. No terminal: nullptr and a
  // one-line reason in `error`. Only one session may be open at a time.
  static std::unique_ptr<TerminalSession> Open(std::string& error);

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  // Stops the keyboard thread, restores the terminal, puts back the signal
  // dispositions found at Open.
  ~TerminalSession();

  int fd() const { return fd_; }
  // The terminal's size now (asked on every call; 24x80 when it cannot say).
  int rows() const;
  int cols() const;
  // The locale's character set is UTF-8.
  bool utf8() const { return utf8_; }
  // TERM.
  const std::string& term() const { return term_; }
  // Standard input and output both reach a terminal (neither is redirected).
  static bool Interactive();

  // Writes everything to the terminal.
  void Write(std::string_view bytes);

  // The bytes that put the screen back (colours, cursor), written before the
  // modes are restored, still in raw mode: line ends must be "\r\n".
  // Longer than kMaxRestoreBytes: only that many are kept.
  void SetRestoreSequence(std::string_view bytes);
  // Stops the keyboard thread, writes the restore sequence and brings back
  // the terminal's modes as found at Open. Only the first call does anything.
  void Restore();

  // Ends the process by `signo` after the terminal was restored, so the
  // caller sees how it ended: default action, unblocked, raised.
  [[noreturn]] static void EndBySignal(int signo);

  using ResizeHandler = std::function<void(int rows, int cols)>;
  // Starts the keyboard thread: typed keys go to `keyboard` (a refused
  // character beeps instead), outside signals and the terminal going away
  // become stop requests, a resize or a continue after a stop asks `display`
  // for a full redraw and wakes the keyboard's waiter. The thread draws nothing.
  void StartInput(Keyboard& keyboard, Display& display, KeyDecoder decoder, ResizeHandler resized = {});
  // The same, telling the terminal renderer the new size.
  void StartInput(Keyboard& keyboard, TerminalDisplay& display, KeyDecoder decoder);
  // Ends the keyboard thread and waits for it.
  void StopInput();

 private:
  TerminalSession() = default;
  void InputLoop(Keyboard& keyboard, Display& display, KeyDecoder& decoder, const ResizeHandler& resized);
  void HandleSignals(Keyboard& keyboard, Display& display, const ResizeHandler& resized);
  // Raw mode again after a continue, when the terminal is still ours and we are in the foreground.
  void EnterRawMode();

  int fd_ = -1;
  bool utf8_ = false;
  bool hasTerminfo_ = false;
  bool handlersInstalled_ = false;
  std::string term_;
  // The signal handlers write the signal's number here; the keyboard thread reads it.
  int signalRead_ = -1;
  int signalWrite_ = -1;
  // A byte here ends the keyboard thread.
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread input_;
};

}  // namespace merivand
