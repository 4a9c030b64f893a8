// What the terminal says about itself at start: the cursor shape it shows
// (DECRQSS for DECSCUSR) and its cursor colour (an OSC 12 query). A device
// attributes query goes last as a fence: terminals answer in order and every
// one answers that, so one that answers nothing else is known at once, and
// one that answers nothing at all costs only the short wait. The answers are
// framed by the key decoder, the same that reads the keys typed meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace merivand {

struct TerminalReport {
  // DECSCUSR n of the cursor the terminal shows.
  std::optional<int> cursorShape;
  // The cursor's colour as the terminal wrote it ("rgb:0000/0000/0000").
  std::string cursorColour;
  // What came meanwhile and answers nothing: typed keys, decoded.
  std::vector<TerminalInput> typed;
};

// The questions, the fence last.
std::string TerminalQuestions(bool cursorShape, bool cursorColour);

// Picks the answers out of what the decoder makes of the terminal's bytes. A
// sequence cut off stays in the decoder, for the keyboard thread to go on with.
class TerminalReportReader {
 public:
  // The decoder takes the terminal's control strings as answers from now
  // until Finish.
  explicit TerminalReportReader(KeyDecoder& decoder) : decoder_(decoder) { decoder_.AwaitAnswers(true); }
  // Bytes read at monotonic time nowMs. True once the fence has been answered:
  // nothing more is to come.
  bool Feed(std::string_view bytes, std::int64_t nowMs);
  TerminalReport Finish() {
    decoder_.AwaitAnswers(false);
    return std::move(report_);
  }

 private:
  KeyDecoder& decoder_;
  TerminalReport report_;
  bool fenced_ = false;
};

// Writes the questions and reads the answers from `readFd` (a terminal in raw
// mode) until the fence has been answered, or for at most `waitMs`.
TerminalReport AskTerminal(const std::function<void(std::string_view)>& write, int readFd, std::string_view questions,
                           int waitMs, KeyDecoder& decoder);

}  // namespace merivand
