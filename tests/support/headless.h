// The whole program on fake platform parts (support/fakes.h): scripted key
// presses delivered where the program waits (or at a virtual time), and a
// temporary directory for the form file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/cell_screen.h"
#include "contracts/file_system.h"
#include "contracts/keyboard.h"
#include "contracts/keys.h"
#include "contracts/platform.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qrcode/qrencode_codes.h"
#include "shell/program.h"
#include "support/fakes.h"
#include "support/key_presses.h"
#include "support/temp_dir.h"

namespace merivand::testing {

struct ScriptEnded {};

// Delivers the scripted keys: each step at the next wait, or at its time.
class KeyScript final : public InputWaiter {
 public:
  explicit KeyScript(FakeClock& clock) : clock_(clock) {}
  // Timed steps count from the moment the run starts.
  void Start() { origin_ = clock_.Seconds(); }
  void AtNextWait(std::vector<KeyPress> keys) { steps_.push_back({false, 0, std::move(keys), {}}); }
  void AtTime(double seconds, std::vector<KeyPress> keys) { steps_.push_back({true, seconds, std::move(keys), {}}); }
  // Something that happens on the input side at the next wait (a signal), or at a time.
  void AtNextWaitDo(std::function<void(Keyboard&)> action) { steps_.push_back({false, 0, {}, std::move(action)}); }
  void AtTimeDo(double seconds, std::function<void(Keyboard&)> action) {
    steps_.push_back({true, seconds, {}, std::move(action)});
  }
  void Wait(Keyboard& keyboard, double seconds, std::uint64_t seenPresses) override;
  int waits = 0;

 private:
  struct Step {
    bool timed;
    double time;  // seconds after the run starts, for timed steps
    std::vector<KeyPress> keys;
    std::function<void(Keyboard&)> action;
  };
  FakeClock& clock_;
  double origin_ = 0;
  std::deque<Step> steps_;
};

class HeadlessProgram {
 public:
  HeadlessProgram();
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  // Script: keys at the next waits, one wait each, or all at one wait.
  HeadlessProgram& Press(KeyPress key);
  HeadlessProgram& Press(std::initializer_list<KeyPress> keys);
  HeadlessProgram& Type(const std::string& text);  // characters, one wait each
  HeadlessProgram& TypeLine(const std::string& text) { return Type(text).Press(kEnter); }
  HeadlessProgram& PressTogether(std::vector<KeyPress> keys);
  // Lets `seconds` of virtual time pass from the last scripted point.
  HeadlessProgram& Wait(double seconds);
  // A key at a time on the virtual clock, seconds after the last scripted point.
  HeadlessProgram& PressAfter(double seconds, KeyPress key);
  // The time of day set forward (or back, negative) by `by` seconds, `seconds`
  // after the last scripted point; elapsed time runs on unchanged.
  HeadlessProgram& StepClockAfter(double seconds, double by);
  // The left button pressed at one cell and released at another, at the next wait.
  HeadlessProgram& Click(int row, int column) { return Drag(row, column, row, column); }
  HeadlessProgram& Drag(int row, int column, int toRow, int toColumn, int button = 1);
  // The twelve values of the entry screen, each ended with Enter.
  HeadlessProgram& FillForm(const std::vector<std::string>& values);

  // Runs until the program ends or the script is spent and it waits.
  void Run(ProgramOptions options = {});

  // What is seen.
  const CellScreen& Screen() const { return display.shown; }
  std::string Row(int row) const { return std::string(display.shown.RowText(row)); }
  std::string Text(int row, int col, int length) const { return Row(row).substr(col - 1, length); }
  std::uint8_t AttrAt(int row, int col) const { return display.shown.At(row, col).attr; }
  std::optional<ProgramEnd> ended;

  std::string Directory() const { return directory_.Path(); }
  std::string FormFilePath() const { return directory_ / "MeriVand.Txt"; }
  std::optional<std::string> ReadFile(const std::string& name = "MeriVand.Txt") const;
  void WriteFile(const std::string& bytes, const std::string& name = "MeriVand.Txt") const;

  FakeClock clock;
  KeyScript script{clock};
  RecordingDisplay display;
  Keyboard keyboard;
  FakePrinter printer;
  FileSystem* files;  // the real files by default; a test may put a faulty one here
  // The real QR code library by default.
  QrCodes* qrCodes = &QrencodeCodes::Shared();
  bool interactive = true;

 private:
  double lastPoint_ = 0;
  testing::TempDir directory_{"headless"};
  PosixFileSystem posix_;
};

}  // namespace merivand::testing
