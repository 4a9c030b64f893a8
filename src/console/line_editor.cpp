#include "console/line_editor.h"

#include <algorithm>

#include "contracts/wipe_secret.h"

namespace merivand {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlE = 5;
constexpr std::uint8_t kEndOfFile = 26;
constexpr std::size_t kTabWidth = 8;

}  // namespace

LineEditor::LineEditor(CellScreen& screen) : screen_(screen), startRow_(screen.Row()), startCol_(screen.Column()) {
  ShowCursor();
}

LineEditor::Outcome LineEditor::Handle(const KeyPress& key) {
  if (key.refused) return Outcome::Beep;
  if (key.IsExtended()) return HandleExtended(key);
  if (key.mods & ModAlt) return Outcome::Beep;
  if (key.glyph) {
    // The form file's own control bytes: a line end, or its end of data.
    if (key.ch == '\n' || key.ch == '\r' || key.ch == kEndOfFile) return Outcome::Beep;
    return Type(std::string(1, static_cast<char>(key.ch)), insert_);
  }
  switch (key.ch) {
    case kEnter:
      return Outcome::Done;
    case kCtrlC:
      return Outcome::Break;
    case kBackspace:
      if (cursor_ == 0) return Outcome::Beep;
      --cursor_;
      Erase(cursor_, 1);
      return Outcome::Continue;
    case kTab:
      // Spaces inserted in either mode: a Tab never overwrites what was typed.
      return Type(std::string(kTabWidth - cursor_ % kTabWidth, ' '), true);
    case kEsc:
      cursor_ = 0;
      Erase(0, text_.size());
      return Outcome::Continue;
    case kCtrlE:
      Erase(cursor_, text_.size() - cursor_);
      return Outcome::Continue;
    default:
      if (key.ch < 32) return Outcome::Beep;
      return Type(std::string(1, static_cast<char>(key.ch)), insert_);
  }
}

LineEditor::Outcome LineEditor::HandleExtended(const KeyPress& key) {
  const bool ctrl = (key.mods & ModCtrl) != 0;
  // Selecting has no meaning here, nor Ctrl with Home and End.
  const bool moving = key.scan == scan::Left || key.scan == scan::Right || key.scan == scan::Home ||
                      key.scan == scan::End || key.scan == scan::Up || key.scan == scan::Down;
  if (moving && (key.mods & ModShift) != 0) return Outcome::Beep;
  if (ctrl && (key.scan == scan::Home || key.scan == scan::End)) return Outcome::Beep;
  switch (key.scan) {
    case scan::Up:
    case scan::Down:
      return Recall(key.scan == scan::Up);
    case scan::Left:
      if (ctrl) {
        while (cursor_ > 0 && text_[cursor_ - 1] == ' ') --cursor_;
        while (cursor_ > 0 && text_[cursor_ - 1] != ' ') --cursor_;
      } else if (cursor_ > 0) {
        --cursor_;
      }
      break;
    case scan::Right:
      if (ctrl) {
        while (cursor_ < text_.size() && text_[cursor_] != ' ') ++cursor_;
        while (cursor_ < text_.size() && text_[cursor_] == ' ') ++cursor_;
      } else if (cursor_ < text_.size()) {
        ++cursor_;
      }
      break;
    case scan::Home:
      cursor_ = 0;
      break;
    case scan::End:
      cursor_ = text_.size();
      break;
    case scan::Ins:
      insert_ = !insert_;
      ShowCursor();
      break;
    case scan::Del:
      if (cursor_ < text_.size()) Erase(cursor_, 1);
      break;
    default:
      // Unarmed function keys are ignored; everything else has no meaning here.
      return IsFunctionKey(key.scan) ? Outcome::Continue : Outcome::Beep;
  }
  PlaceCursor(cursor_);
  return Outcome::Continue;
}

void LineEditor::Hide(char mask, std::size_t limit) {
  mask_ = mask;
  limit_ = std::min(limit, kMaxLength);
}

void LineEditor::Wipe() {
  WipeSecret(text_);
  WipeSecret(typed_);
  WipeSecret(saved_);
  cursor_ = 0;
}

void LineEditor::OfferRecall(std::string_view saved) { saved_ = saved.substr(0, kMaxLength); }

LineEditor::Outcome LineEditor::Recall(bool up) {
  if (saved_.empty() || up == recalled_) return Outcome::Beep;
  if (up) {
    typed_ = text_;
    typedCursor_ = cursor_;
    Replace(saved_, saved_.size());
  } else {
    Replace(std::move(typed_), typedCursor_);
  }
  recalled_ = up;
  return Outcome::Continue;
}

void LineEditor::Replace(std::string text, std::size_t position) {
  const std::size_t oldLength = text_.size();
  text_ = std::move(text);
  cursor_ = position;
  Redraw(0, oldLength);
}

LineEditor::Outcome LineEditor::Type(std::string_view chars, bool insert) {
  const std::size_t oldLength = text_.size();
  const std::size_t from = cursor_;
  std::size_t typed = 0;
  for (const char c : chars) {
    const bool overwrite = !insert && cursor_ < text_.size();
    if (!overwrite && text_.size() >= limit_) break;
    if (overwrite) {
      text_[cursor_] = c;
    } else {
      text_.insert(cursor_, 1, c);
    }
    ++cursor_;
    ++typed;
  }
  if (typed > 0) Redraw(from, oldLength);
  return typed == chars.size() ? Outcome::Continue : Outcome::Beep;
}

void LineEditor::Erase(std::size_t from, std::size_t count) {
  if (count == 0) {
    PlaceCursor(cursor_);
    return;
  }
  const std::size_t oldLength = text_.size();
  text_.erase(from, count);
  Redraw(from, oldLength);
}

void LineEditor::Redraw(std::size_t from, std::size_t oldLength) {
  const std::uint64_t scrollsBefore = screen_.Scrolls();
  PlaceCursor(from);
  if (mask_ != 0) {
    screen_.PutChars(std::string(text_.size() - from, mask_));
  } else {
    screen_.PutChars(std::string_view(text_).substr(from));
  }
  if (oldLength > text_.size()) screen_.PutChars(std::string(oldLength - text_.size(), ' '));
  startRow_ -= static_cast<int>(screen_.Scrolls() - scrollsBefore);
  PlaceCursor(cursor_);
}

void LineEditor::PlaceCursor(std::size_t index) {
  const int offset = startCol_ - 1 + static_cast<int>(index);
  int row = startRow_ + offset / kScreenColumns;
  int col = offset % kScreenColumns + 1;
  // Right after column 80 the cursor stands past the end of that row: at the
  // end of the text (so Enter moves down one row only) and below row 24 (so
  // the next character scrolls instead of landing on row 25).
  if (col == 1 && offset > 0 && (index == text_.size() || row > kScrollBottom)) {
    row -= 1;
    col = kScreenColumns + 1;
  }
  screen_.MoveCursor(std::clamp(row, 1, kScreenRows), col);
}

void LineEditor::ShowCursor() { screen_.ShowCursor(insert_ ? CursorShape::HalfBlock : CursorShape::Underline); }

void LineEditor::MoveToEnd() { PlaceCursor(text_.size()); }

void LineEditor::Finish() {
  MoveToEnd();
  screen_.LineEnd();
  screen_.HideCursor();
}

}  // namespace merivand
