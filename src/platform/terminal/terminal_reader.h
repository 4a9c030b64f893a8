// What is read from the terminal, and what becomes of it: the decoder and
// the right to read, shared by the keyboard thread and the program's flow
// while it waits (input_thread.h), one reader at a time and in order.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/display.h"
#include "contracts/keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_session.h"

namespace merivand {

class TerminalReader {
 public:
  TerminalReader(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder decoder)
      : session_(session), keyboard_(keyboard), display_(display), decoder_(std::move(decoder)) {}

  // Delivers what was decoded before reading began (while start-up asked the terminal).
  void DeliverFirst(const std::vector<TerminalInput>& inputs);
  // Reads what the terminal holds now, if anything (the other reader may
  // have taken it), and delivers the keys completed: typed keys to the
  // keyboard, a refused character as a beep. False when the terminal has
  // gone away.
  bool ReadNow();
  // Completes a lone Esc (or drops a cut-off sequence) once its wait is over.
  void ExpireIfDue();
  // Milliseconds until ExpireIfDue has work, at most `longest`; -1 when nothing waits.
  int MillisToDeadline(int longest);

 private:
  void Deliver(std::vector<TerminalInput>& inputs);

  TerminalSession& session_;
  Keyboard& keyboard_;
  Display& display_;
  std::mutex mutex_;  // the decoder, and the right to read the terminal
  KeyDecoder decoder_;
};

}  // namespace merivand
