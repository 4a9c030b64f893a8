#include "session/events.h"

#include <algorithm>

#include "contracts/run_time_error.h"
#include "session/session.h"

namespace merivand {

namespace {

constexpr int kF11Event = 30;
constexpr int kF12Event = 31;
constexpr int kLastDefinableEvent = 25;

}  // namespace

EventTable::EventTable(Session& session, Keyboard& keyboard, bool hasF11F12)
    : session_(session), keyboard_(keyboard), hasF11F12_(hasF11F12) {}

int EventTable::EventOfKey(const KeyPress& key) {
  // A key counts by the key itself: modifiers are ignored. The cursor keys'
  // events (11 to 14) belong to the keypad's arrows, which a terminal does not
  // tell from the separate ones; the program never arms them.
  if (!key.IsExtended()) return 0;
  const int n = FunctionKeyNumber(key.scan);
  if (n == 11) return kF11Event;
  if (n == 12) return kF12Event;
  return n;
}

bool EventTable::Intercept(const KeyPress& key) noexcept {
  const int number = EventOfKey(key);
  if (number == 0) return false;
  KeyEvent& event = events_[Index(number)];
  if (event.State.load() == EventState::Off) return false;
  event.Pressed.store(true);
  eventCheckNeeded_.store(true);
  return true;
}

void EventTable::CheckPending() {
  // 2. Cleared before collecting: a press during the collection is either
  // collected now or leaves the flag set for the next step.
  eventCheckNeeded_.store(false);
  if (keyboard_.Stop() != StopReason::None) throw StopRequest{keyboard_.Stop(), keyboard_.StopSignal()};
  // 3. Collect the presses into the queue.
  Collect();
  // 4. Nothing queued: the step goes on.
  if (queue_.empty()) return;
  // 5. More may follow: check again at the next step.
  eventCheckNeeded_.store(true);
  // 6. Queued events wait for the resume at the main screen.
  if (errorHandler_ == ErrorHandlerState::Running) return;
  // 7. Take the oldest queued event.
  const int number = queue_.front();
  queue_.pop_front();
  KeyEvent& event = events_[Index(number)];
  event.Pending = false;
  event.State.store(EventState::Stopped);
  // 8. Like a subroutine call: the handler returns here, into the step
  // that was about to run, unless it leaves by a transfer.
  contexts_.push_back(number);
  event.Handler(session_);
}

void EventTable::CollectEvents() {
  eventCheckNeeded_.store(false);
  Collect();
  if (!queue_.empty()) eventCheckNeeded_.store(true);
}

void EventTable::Collect() {
  for (int number = 1; number <= kEventCount; ++number) {
    KeyEvent& event = events_[Index(number)];
    if (!event.Pressed.exchange(false)) continue;
    const EventState state = event.State.load();
    if (state == EventState::Off || event.Pending) continue;
    event.Pending = true;
    if (state == EventState::On && event.Handler != nullptr) Queue(number);
  }
}

bool EventTable::Queued(Handler handler) const {
  // Read, not taken: the check before the next step takes it as ever.
  for (int number = 1; number <= kEventCount; ++number) {
    const KeyEvent& event = events_[Index(number)];
    if (event.Handler != handler || event.State.load() != EventState::On) continue;
    if (event.Pressed.load() || std::find(queue_.begin(), queue_.end(), number) != queue_.end()) return true;
  }
  return false;
}

void EventTable::Queue(int number) {
  if (std::find(queue_.begin(), queue_.end(), number) == queue_.end()) queue_.push_back(number);
}

void EventTable::ValidateNumber(int number, const std::source_location& where) const {
  const bool definable = number >= 1 && number <= kLastDefinableEvent;
  const bool extendedKey = (number == kF11Event || number == kF12Event) && hasF11F12_;
  if (!definable && !extendedKey) Raise(err::IllegalFunctionCall, where);
}

void EventTable::EnableKeyEvent(int number, const std::source_location& where) {
  session_.io.BeginStep();
  ValidateNumber(number, where);
  KeyEvent& event = events_[Index(number)];
  event.State.store(EventState::On);
  if (event.Pending && event.Handler != nullptr) Queue(number);
  eventCheckNeeded_.store(true);
}

void EventTable::SetKeyHandler(int number, Handler handler, const std::source_location& where) {
  session_.io.BeginStep();
  ValidateNumber(number, where);
  KeyEvent& event = events_[Index(number)];
  event.Handler = handler;
  if (event.State.load() == EventState::On && event.Pending) {
    Queue(number);
    eventCheckNeeded_.store(true);
  }
}

void EventTable::ReturnFromHandler() {
  // 1. Leave the handler's context.
  const int number = contexts_.back();
  contexts_.pop_back();
  // 2. Its event is on again; a press held meanwhile is queued.
  KeyEvent& event = events_[Index(number)];
  if (event.State.load() == EventState::Stopped) {
    event.State.store(EventState::On);
    if (event.Pending && event.Handler != nullptr) {
      Queue(number);
      eventCheckNeeded_.store(true);
    }
  }
  // 3. The interrupted step runs on when the handler's call returns.
}

void EventTable::Reset() {
  for (KeyEvent& event : events_) {
    event.State.store(EventState::Off);
    event.Pressed.store(false);
    event.Pending = false;
    event.Handler = nullptr;
  }
  queue_.clear();
  contexts_.clear();
  errorHandler_ = ErrorHandlerState::Unarmed;
  eventCheckNeeded_.store(keyboard_.Stop() != StopReason::None);
}

}  // namespace merivand
