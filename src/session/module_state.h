// The module state every screen reads. A restart builds it anew; a resume at
// the main screen keeps it.
#pragma once

#include <string>
#include <vector>

namespace merivand {

struct ModuleState {
  int MenuRow = 0;
  std::string BlankBar;
  std::string TitleText;
  int TitleColumn = 0;
  std::string FormFileName;
  int FieldCount = 0;
  std::vector<std::string> FieldLabels;  // index 0 to FieldCount; entry 0 unused
  std::vector<int> LabelLengths;
  std::vector<std::string> FieldValues;
  std::vector<std::string> MonthNames;  // index 0 to 12; entry 0 unused
  std::string TodayText;
  std::string KeyText;

  // The number of values the entry screen asks for: the last three labels
  // are ruled blanks on the printed form.
  int EntryCount() const { return FieldCount - 3; }
};

}  // namespace merivand
