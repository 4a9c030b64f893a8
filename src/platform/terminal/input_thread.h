// The keyboard thread: reads the terminal while the program's flow is busy,
// turns its bytes into key presses for the keyboard buffer, and acts on the
// signals the session forwards. It draws nothing.
//
// While the flow waits for input it reads the terminal itself (FlowWaiter),
// so that a typed key wakes one thread, not two. As a wait ends the flow
// arms a hand-over timer; should it not wait again within kHandOverMs, the
// thread takes the terminal back, so that a function key still interrupts
// whatever runs. The next wait takes it again. Signals and the watch over
// the end stay with the thread throughout.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "contracts/display.h"
#include "contracts/keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_reader.h"
#include "platform/terminal/terminal_session.h"

namespace merivand {

class TerminalDisplay;

class InputThread {
 public:
  InputThread();
  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;
  ~InputThread();

  // How long the flow may be away from its waits before the thread reads
  // the terminal again.
  static constexpr int kHandOverMs = 10;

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
  // Ends the thread and waits for it. The flow's waits read on alone.
  void Stop();

  // The keyboard's waiter that reads the terminal on the waiting flow; set
  // it on the keyboard before Start. Without it the thread reads throughout.
  InputWaiter& FlowWaiter();

 private:
  class Waiter;
  struct HandOver;

  void Loop(TerminalSession& session, Keyboard& keyboard, Display& display, const ResizeHandler& resized);
  // The first signal read that ends the program, or 0.
  static int HandleSignals(TerminalSession& session, Keyboard& keyboard, Display& display,
                           const ResizeHandler& resized);
  // After a stop request (by `signo`, or 0 for the terminal gone): waits a
  // second for the program's flow to end, then ends the process itself.
  void WatchTheEnd(int signo);

  std::unique_ptr<HandOver> handOver_;
  std::unique_ptr<Waiter> waiter_;
  std::unique_ptr<TerminalReader> reader_;
  TerminalSession* session_ = nullptr;
  // A byte here ends the thread.
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread thread_;
};

}  // namespace merivand
