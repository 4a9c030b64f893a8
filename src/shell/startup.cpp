#include "shell/startup.h"

#include <cstdlib>
#include <string>

namespace merivand {

std::string LongDate(const std::vector<std::string>& monthNames, const std::string& dateText) {
  // 11. The month: the leading digits, read up to the first hyphen.
  const int monthNumber = std::atoi(dateText.substr(0, dateText.find('-')).c_str());
  // 12. The day, two digits, a leading zero kept.
  const std::string dayText = dateText.substr(3, 2);
  // 13. The year: the last four characters.
  const std::string yearText = dateText.substr(dateText.size() - 4);
  // 14. Month name, day and year.
  return monthNames.at(static_cast<std::size_t>(monthNumber)) + " " + dayText + ", " + yearText;
}

void StartUp(Session& s) {
  ModuleState& st = s.state;
  s.io.BeginStep();
  // 1.-6. The screen constants and the form file name.
  st.MenuRow = 22;
  st.BlankBar = std::string(80, ' ');
  st.TitleText = "Merivad Information";
  st.TitleColumn = 25;
  st.FormFileName = "MeriVand.Txt";
  st.FieldCount = 15;
  // 7. The label table, entry 0 unused.
  const auto size = static_cast<std::size_t>(st.FieldCount + 1);
  st.FieldLabels.assign(size, std::string());
  st.LabelLengths.assign(size, 0);
  st.FieldValues.assign(size, std::string());
  // 8. The labels.
  st.FieldLabels[1] = "Your Name:";
  st.FieldLabels[2] = "Address1:";
  st.FieldLabels[3] = "Address2:";
  st.FieldLabels[4] = "City, ST  Zip:";
  st.FieldLabels[5] = "Phone:";
  st.FieldLabels[6] = "Insurance Company:";
  st.FieldLabels[7] = "Phone #:";
  st.FieldLabels[8] = "Fax:";
  st.FieldLabels[9] = "Insur. Policy #:";
  st.FieldLabels[10] = "Vehicle Make:";
  st.FieldLabels[11] = "License Plate:";
  st.FieldLabels[12] = "Driver's License #:";
  st.FieldLabels[13] = "Accident Date:";
  st.FieldLabels[14] = "Time of Accident:";
  st.FieldLabels[15] = "Accident Location:";
  // 9. Their lengths.
  for (std::size_t i = 1; i < size; ++i) st.LabelLengths[i] = static_cast<int>(st.FieldLabels[i].size());
  // 10. The month names.
  st.MonthNames = {"",     "January", "February",  "March",   "April",    "May",     "June",
                   "July", "August",  "September", "October", "November", "December"};
  // 11.-14. Today as a long date.
  st.TodayText = LongDate(st.MonthNames, s.io.DateText());
}

}  // namespace merivand
