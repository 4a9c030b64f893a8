/*
 * Drives the program without a terminal: the chained script methods queue steps in a KeyScript,
 * and Run starts the program on the fake parts. When the program waits for input, KeyScript::Wait
 * takes the front step, moves the virtual clock if the step has a time, and delivers its keys. A
 * wait with no step left throws ScriptEnded, which unwinds the program back to Run.
 */
#include "support/headless.h"

namespace merivand::testing {

void KeyScript::Wait(Keyboard& keyboard, double seconds, std::uint64_t seenPresses) {
  ++waits;
  // Input that came since the caller last looked ends the wait without using up a step.
  if (keyboard.Presses() != seenPresses) return;
  if (steps_.empty()) throw ScriptEnded{};
  Step& step = steps_.front();
  if (step.timed) {
    const double now = clock_.Seconds();
    const double at = origin_ + step.time;
    // The wait times out before the step is due, so the clock moves and the step stays; negative
    // seconds mean no time limit. With a step at 5 s and waits of 2 s, the clock goes to 2, then
    // 4, and the third wait stops at 5 and delivers.
    if (seconds >= 0 && now + seconds < at) {
      clock_.Advance(seconds);
      return;
    }
    if (at > now) clock_.Advance(at - now);
  }
  // Keys and action are moved out first because pop_front destroys the step that holds them.
  const std::vector<KeyPress> keys = std::move(step.keys);
  const auto action = std::move(step.action);
  steps_.pop_front();
  for (const KeyPress& key : keys) keyboard.Deliver(key);
  if (action) action(keyboard);
}

HeadlessProgram::HeadlessProgram() : files(&posix_) {
  clock.Set(2004, 10, 21, 14, 5, 9.0);
  keyboard.SetWaiter(&script);
}

HeadlessProgram::~HeadlessProgram() = default;

HeadlessProgram& HeadlessProgram::Press(KeyPress key) {
  script.AtNextWait({key});
  return *this;
}

HeadlessProgram& HeadlessProgram::Press(std::initializer_list<KeyPress> keys) {
  for (const KeyPress& key : keys) Press(key);
  return *this;
}

HeadlessProgram& HeadlessProgram::Type(const std::string& text) {
  for (const char c : text) Press(Key(c));
  return *this;
}

HeadlessProgram& HeadlessProgram::PressTogether(std::vector<KeyPress> keys) {
  script.AtNextWait(std::move(keys));
  return *this;
}

HeadlessProgram& HeadlessProgram::Wait(double seconds) {
  // Timed points add up: Wait(2) and then PressAfter(3, key) puts the key at 5 s.
  lastPoint_ += seconds;
  script.AtTime(lastPoint_, {});
  return *this;
}

HeadlessProgram& HeadlessProgram::PressAfter(double seconds, KeyPress key) {
  lastPoint_ += seconds;
  script.AtTime(lastPoint_, {key});
  return *this;
}

HeadlessProgram& HeadlessProgram::StepClockAfter(double seconds, double by) {
  lastPoint_ += seconds;
  script.AtTimeDo(lastPoint_, [this, by](Keyboard&) { clock.StepTimeOfDay(by); });
  return *this;
}

HeadlessProgram& HeadlessProgram::Drag(int row, int column, int toRow, int toColumn, int button) {
  script.AtNextWaitDo([=](Keyboard& keys) {
    keys.DeliverMouse({MouseAction::Press, button, row, column, 0});
    keys.DeliverMouse({MouseAction::Release, button, toRow, toColumn, 0});
  });
  return *this;
}

HeadlessProgram& HeadlessProgram::FillForm(const std::vector<std::string>& values) {
  for (const std::string& value : values) TypeLine(value);
  return *this;
}

void HeadlessProgram::Run(ProgramOptions options) {
  Platform platform{display, keyboard, clock, *files, printer, interactive, directory_.Path(), qrCodes};
  script.Start();
  try {
    ended = RunProgram(platform, options);
  } catch (const ScriptEnded&) {
    // An empty ended tells that the program was still waiting when the script ran out.
    ended.reset();
  }
}

std::optional<std::string> HeadlessProgram::ReadFile(const std::string& name) const { return directory_.Read(name); }

void HeadlessProgram::WriteFile(const std::string& bytes, const std::string& name) const {
  directory_.Write(name, bytes);
}

}  // namespace merivand::testing
