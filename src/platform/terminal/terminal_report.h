// What the terminal says about itself at start: the cursor shape it shows
// (DECRQSS for DECSCUSR) and its cursor colour (an OSC 12 query). A device
// attributes query goes last as a fence: terminals answer in order and every
// one answers that, so one that answers nothing else is known at once, and
// one that answers nothing at all costs only the short wait.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace merivand {

struct TerminalReport {
  // DECSCUSR n of the cursor the terminal shows.
  std::optional<int> cursorShape;
  // The cursor's colour as the terminal wrote it ("rgb:0000/0000/0000").
  std::string cursorColour;
  // Bytes that came meanwhile and answer nothing: typed keys.
  std::string typed;
};

// The questions, the fence last.
std::string TerminalQuestions(bool cursorShape, bool cursorColour);

// Picks the answers out of the bytes the terminal sends, in any pieces.
class TerminalReportReader {
 public:
  // True once the fence has been answered: nothing more is to come.
  bool Feed(std::string_view bytes);
  // The report; bytes of an answer cut off count as typed.
  TerminalReport Finish();

 private:
  // How many bytes at the front of `rest` make one whole answer or key; 0: not complete yet.
  std::size_t TakeOne(std::string_view rest);

  std::string pending_;
  TerminalReport report_;
  bool fenced_ = false;
};

// Writes the questions and reads the answers from `readFd` (a terminal in raw
// mode) until the fence has been answered, or for at most `waitMs`.
TerminalReport AskTerminal(const std::function<void(std::string_view)>& write, int readFd, std::string_view questions,
                           int waitMs);

}  // namespace merivand
