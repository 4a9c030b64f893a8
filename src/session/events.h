// Function-key events: the table of 31 events, the interception of their keys
// on the input side, and the check before every step that takes a handler
// like a subroutine call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <source_location>
#include <vector>

#include "console/runtime.h"
#include "contracts/keyboard.h"

namespace merivand {

struct Session;
using Handler = void (*)(Session&);

enum class EventState : std::uint8_t { Off, On, Stopped };

struct KeyEvent {
  std::atomic<EventState> State{EventState::Off};
  std::atomic<bool> Pressed{false};
  bool Pending = false;
  merivand::Handler Handler = nullptr;
};

enum class ErrorHandlerState : std::uint8_t { Unarmed, Waiting, Running };

class EventTable final : public KeyInterceptor, public StepGate {
 public:
  static constexpr int kEventCount = 31;

  // `hasF11F12`: the keyboard has F11 and F12, so events 30 and 31 exist.
  EventTable(Session& session, Keyboard& keyboard, bool hasF11F12 = true);

  // Input side.
  bool Intercept(const KeyPress& key) noexcept override;
  void Attention() noexcept override { eventCheckNeeded_.store(true); }

  void CollectEvents() override;

  void EnableKeyEvent(int number, const std::source_location& where = std::source_location::current());
  void SetKeyHandler(int number, Handler handler, const std::source_location& where = std::source_location::current());
  // The last step of a handler that goes back to the step it interrupted.
  void ReturnFromHandler();

  // Every event off, nothing pressed or pending, no contexts (a restart).
  void Reset();
  // Abandons every handler context; their events stay stopped.
  void DiscardContexts() { contexts_.clear(); }

  // An event whose handler is `handler` has been pressed and waits to be
  // taken.
  bool Queued(Handler handler) const;
  ErrorHandlerState ErrorHandler() const { return errorHandler_; }
  void SetErrorHandler(ErrorHandlerState state) { errorHandler_ = state; }

 private:
  static std::size_t Index(int number) { return static_cast<std::size_t>(number - 1); }
  static int EventOfKey(const KeyPress& key);
  void CheckPending() override;
  void Collect();
  void ValidateNumber(int number, const std::source_location& where) const;
  void Queue(int number);

  Session& session_;
  Keyboard& keyboard_;
  bool hasF11F12_;
  std::array<KeyEvent, kEventCount> events_{};
  std::deque<int> queue_;
  std::vector<int> contexts_;
  ErrorHandlerState errorHandler_ = ErrorHandlerState::Unarmed;
};

}  // namespace merivand
