// The keyboard buffer between the input side (a reader thread, or a test's
// script) and the program's flow. Every press first passes the interceptor,
// which may consume it as a function-key event; the rest queue in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "contracts/key_bar.h"
#include "contracts/keys.h"
#include "contracts/mouse.h"
#include "contracts/wiped_queue.h"

namespace merivand {

// Why the program must end at its next step, wherever it is: a signal, the
// terminal gone, or F9 in a window too small to show the screen (Quit),
// where the program ends as F9 ends it, without waiting for an Enter that
// the window refuses.
enum class StopReason : std::uint8_t { None, Signal, HangUp, Quit };

// Thrown at the program's next step once a stop was requested; caught only
// by the top-level driver.
struct StopRequest {
  StopReason reason = StopReason::None;
  int signal = 0;
};

// Decides, for every press as it arrives, whether it is an event's key.
// Runs on the input side: it may only set flags.
class KeyInterceptor {
 public:
  virtual ~KeyInterceptor() = default;
  // True when the press was taken as an event and must not reach the buffer.
  virtual bool Intercept(const KeyPress& key) noexcept = 0;
  // Something other than a key needs the program's attention at its next step.
  virtual void Attention() noexcept = 0;
};

class Keyboard;

// How the program's flow waits for the input side. The default blocks on a
// condition variable; tests replace it with a script on a virtual clock.
class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // Return when a press after `seenPresses` arrived, on a wake-up, or after
  // `seconds` (negative: no time limit).
  virtual void Wait(Keyboard& keyboard, double seconds, std::uint64_t seenPresses) = 0;
  // A press, a wake-up or the stop has just been noted, maybe on another
  // thread: a waiter that does not block on the keyboard's own condition
  // variable wakes its wait here.
  virtual void Notify() noexcept {}
};

class Keyboard {
 public:
  Keyboard();
  void SetWaiter(InputWaiter* waiter) { waiter_ = waiter; }
  // Returns once no press is passing the old interceptor, so that it may be
  // destroyed right after it is replaced (or cleared).
  void SetInterceptor(KeyInterceptor* interceptor);

  // Input side.
  void Deliver(const KeyPress& key);
  // A press and release of the left button on one label of the shown key bar
  // is a press of its key; any other click is nothing.
  void DeliverMouse(const MouseEvent& event);
  // Wakes a waiting flow without a key (a resize, a redraw).
  void Wake();
  // Asks the program to end at its next step (a signal, the terminal gone).
  void RequestStop(StopReason reason, int signal = 0);

  // Program side.
  std::optional<KeyPress> Take();
  bool HasKeys();
  void DiscardPending();
  std::uint64_t Presses() const { return presses_.load(); }
  // The key bar the terminal shows now, if any.
  void ShowKeyBar(const KeyBar& bar);
  StopReason Stop() const { return stop_.load(); }
  int StopSignal() const { return stopSignal_.load(); }
  void Wait(double seconds, std::uint64_t seenPresses);

  // The blocking wait behind the default waiter.
  void BlockingWait(double seconds, std::uint64_t seenPresses);
  // For a waiter of its own: whether a wait begun at `seenPresses` is over
  // (a press since, a wake-up, the stop). A wake-up counts for one wait.
  bool WaitOver(std::uint64_t seenPresses);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Slots are zeroed as they are given up: a typed password stays nowhere.
  WipedQueue<KeyPress> buffer_;
  std::atomic<std::uint64_t> presses_{0};
  bool woken_ = false;
  // Held while a press or a stop passes the interceptor.
  std::mutex interceptorMutex_;
  KeyInterceptor* interceptor_ = nullptr;
  std::atomic<StopReason> stop_{StopReason::None};
  std::atomic<int> stopSignal_{0};
  InputWaiter* waiter_ = nullptr;
  // Under mutex_: the shown key bar, and the key whose label the button went down on.
  KeyBar keyBar_;
  int clickedKey_ = 0;
};

}  // namespace merivand
