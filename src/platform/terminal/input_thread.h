// The keyboard thread: reads the terminal, turns its bytes into key presses
// for the keyboard buffer, and acts on the signals the session forwards.
// It draws nothing.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "contracts/display.h"
#include "contracts/keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_session.h"

namespace merivand {

class TerminalDisplay;

class InputThread {
 public:
  InputThread() = default;
  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;
  ~InputThread() { Stop(); }

  using ResizeHandler = std::function<void(int rows, int cols)>;
  // Typed keys go to `keyboard` (a refused character beeps instead), outside
  // signals and the terminal going away become stop requests (which the
  // thread carries out itself, should the program's flow not end within a
  // second), a resize or a continue after a stop asks `display` for a full
  // redraw and wakes the keyboard's waiter. `readAlready`: what `decoder` read
  // before the thread started (while start-up asked the terminal), delivered first.
  void Start(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder decoder,
             ResizeHandler resized = {}, std::vector<TerminalInput> readAlready = {});
  // The same, telling the terminal renderer the new size.
  void Start(TerminalSession& session, Keyboard& keyboard, TerminalDisplay& display, KeyDecoder decoder,
             std::vector<TerminalInput> readAlready = {});
  // Ends the thread and waits for it.
  void Stop();

 private:
  void Loop(TerminalSession& session, Keyboard& keyboard, Display& display, KeyDecoder& decoder,
            const ResizeHandler& resized, const std::vector<TerminalInput>& readAlready);
  // The first signal read that ends the program, or 0.
  static int HandleSignals(TerminalSession& session, Keyboard& keyboard, Display& display,
                           const ResizeHandler& resized);
  // After a stop request (by `signo`, or 0 for the terminal gone): waits a
  // second for the program's flow to end, then ends the process itself.
  void WatchTheEnd(int signo);

  // A byte here ends the thread.
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread thread_;
};

}  // namespace merivand
