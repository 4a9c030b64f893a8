// The line editor behind ReadLine: the typed text, the editing position and
// mode, and the echo through the cell screen with its wrap and scroll rules.
#pragma once

#include <string>

#include "contracts/cell_screen.h"
#include "contracts/keys.h"

namespace merivand {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  enum class Outcome { Continue, Beep, Done, Break };

  // The text starts at the screen's cursor (right after the prompt).
  explicit LineEditor(CellScreen& screen);

  Outcome Handle(const KeyPress& key);
  // Up brings `saved` (the value saved before) in place of the line, Down
  // brings back what was typed before Up. Without one, both beep.
  void OfferRecall(std::string_view saved);
  // After Enter: the cursor to column 1 of the row below the text, hidden.
  void Finish();
  // After Ctrl+C: the cursor right after the typed text.
  void MoveToEnd();
  // A secret: every typed character shows as `mask`, and the text holds at
  // most `limit` characters.
  void Hide(char mask, std::size_t limit);
  // Clears the text and every copy of it, the bytes overwritten.
  void Wipe();

  const std::string& Text() const { return text_; }

 private:
  Outcome HandleExtended(const KeyPress& key);
  // Inserts the characters, or with `insert` false types them over the text under the cursor.
  Outcome Type(std::string_view chars, bool insert);
  Outcome Recall(bool up);
  // Puts `text` in place of the line, the cursor at `position`.
  void Replace(std::string text, std::size_t position);
  void Erase(std::size_t from, std::size_t count);
  // Echoes the text from `from` on, blanks what was beyond the new end, and
  // puts the cursor at the editing position.
  void Redraw(std::size_t from, std::size_t oldLength);
  void PlaceCursor(std::size_t index);
  void ShowCursor();

  CellScreen& screen_;
  std::size_t limit_ = kMaxLength;
  char mask_ = 0;  // 0: the text shows as it is
  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  std::string saved_;
  // While the saved value stands: the line as it was before Up.
  bool recalled_ = false;
  std::string typed_;
  std::size_t typedCursor_ = 0;
  int startRow_;
  int startCol_;
};

}  // namespace merivand
