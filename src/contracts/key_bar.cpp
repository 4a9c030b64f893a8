/*
 * Splits a row of text at double spaces into labels with one-based column ranges, then maps a
 * clicked cell back to its label's key.
 */
#include "contracts/key_bar.h"

namespace merivand {

namespace {

// The key a label names: "F" and a number from 1 to 12, then " >".
int KeyOfLabel(std::string_view label) {
  if (label.size() < 4 || label[0] != 'F') return 0;
  int n = 0;
  std::size_t i = 1;
  // At most two digits are read, so "F123 >" leaves "3 >" and is refused below.
  for (; i < label.size() && i <= 2 && label[i] >= '0' && label[i] <= '9'; ++i) n = n * 10 + (label[i] - '0');
  if (i == 1 || n < 1 || n > 12) return 0;
  return label.substr(i).starts_with(" >") ? n : 0;
}

}  // namespace

int KeyBar::KeyAt(int atRow, int atColumn) const {
  if (!Shown() || atRow != row) return 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (atColumn >= labels[i].firstColumn && atColumn <= labels[i].lastColumn) return labels[i].functionKey;
  }
  return 0;
}

KeyBar KeyBar::FromRow(int row, std::string_view text) {
  KeyBar bar;
  std::size_t at = 0;
  while (at < text.size() && bar.count < kMaxLabels) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find("  ", start);
    if (end == std::string_view::npos) end = text.find_last_not_of(' ') + 1;
    if (const int key = KeyOfLabel(text.substr(start, end - start)); key != 0) {
      // The zero-based exclusive end equals the one-based inclusive last column: "F1 > Car" at the
      // row's start covers columns 1 to 8.
      bar.labels[bar.count++] = {static_cast<int>(start) + 1, static_cast<int>(end), key};
    }
    at = end;
  }
  if (bar.count > 0) bar.row = row;
  return bar;
}

}  // namespace merivand
