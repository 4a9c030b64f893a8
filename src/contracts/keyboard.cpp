#include "contracts/keyboard.h"

#include <chrono>

namespace merivand {

Keyboard::Keyboard() = default;

void Keyboard::SetInterceptor(KeyInterceptor* interceptor) {
  std::lock_guard<std::mutex> lock(interceptorMutex_);
  interceptor_ = interceptor;
}

void Keyboard::Deliver(const KeyPress& key) {
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(interceptorMutex_);
    taken = interceptor_ != nullptr && interceptor_->Intercept(key);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!taken) buffer_.Push(key);
    // Counted after the interceptor's flags are set, so a flow that saw the
    // old count before its event check cannot miss the press.
    presses_.fetch_add(1);
  }
  changed_.notify_all();
  if (waiter_ != nullptr) waiter_->Notify();
}

void Keyboard::DeliverMouse(const MouseEvent& event) {
  int key = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int at = keyBar_.KeyAt(event.row, event.column);
    if (event.action == MouseAction::Press) {
      clickedKey_ = event.button == 1 ? at : 0;
      return;
    }
    const bool left = event.button == 1 || event.button == 0;
    if (left && at != 0 && at == clickedKey_) key = at;
    clickedKey_ = 0;
  }
  // Through the interceptor, like the key itself.
  if (key != 0) Deliver(KeyPress::Function(key, event.mods));
}

void Keyboard::ShowKeyBar(const KeyBar& bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyBar_ = bar;
}

void Keyboard::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
  if (waiter_ != nullptr) waiter_->Notify();
}

void Keyboard::RequestStop(StopReason reason, int signal) {
  // The first reason wins: a hang-up is followed by the hang-up signal.
  if (stop_.load() != StopReason::None) return;
  stopSignal_.store(signal);
  stop_.store(reason);
  {
    std::lock_guard<std::mutex> lock(interceptorMutex_);
    if (interceptor_ != nullptr) interceptor_->Attention();
  }
  Wake();
}

std::optional<KeyPress> Keyboard::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_.Pop();
}

bool Keyboard::HasKeys() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !buffer_.Empty();
}

void Keyboard::DiscardPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_.Clear();
}

void Keyboard::Wait(double seconds, std::uint64_t seenPresses) {
  if (waiter_ != nullptr) {
    waiter_->Wait(*this, seconds, seenPresses);
  } else {
    BlockingWait(seconds, seenPresses);
  }
}

bool Keyboard::WaitOver(std::uint64_t seenPresses) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool over = presses_.load() != seenPresses || woken_ || stop_.load() != StopReason::None;
  if (over) woken_ = false;
  return over;
}

void Keyboard::BlockingWait(double seconds, std::uint64_t seenPresses) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A wake-up stays noted until a wait sees it, so one that came while the
  // screen was being drawn, before this wait began, is not lost.
  auto done = [&] { return presses_.load() != seenPresses || woken_ || stop_.load() != StopReason::None; };
  if (seconds < 0) {
    changed_.wait(lock, done);
  } else {
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), done);
  }
  woken_ = false;
}

}  // namespace merivand
