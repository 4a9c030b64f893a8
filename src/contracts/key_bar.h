// A row of function-key labels ("F1 > Created Car Info.   F3 > ...") that
// answers the mouse: a click on a label is a press of its key.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace merivand {

struct KeyBarLabel {
  int firstColumn = 0;
  int lastColumn = 0;
  // 1 to 12.
  int functionKey = 0;
  bool operator==(const KeyBarLabel&) const = default;
};

struct KeyBar {
  static constexpr std::size_t kMaxLabels = 12;

  // 0: no key bar is shown.
  int row = 0;
  std::array<KeyBarLabel, kMaxLabels> labels{};
  std::size_t count = 0;

  bool Shown() const { return row != 0; }
  // The function key whose label covers this cell; 0 for none.
  int KeyAt(int atRow, int atColumn) const;
  bool operator==(const KeyBar&) const = default;

  // The labels in one row of text: each starts with "F<n> >" and runs up to
  // two spaces or the end of the row.
  static KeyBar FromRow(int row, std::string_view text);
};

}  // namespace merivand
