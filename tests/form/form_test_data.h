// The worked example of the form and the expected bytes of a form file,
// written out from the layout, independent of the program's writer.
#pragma once

#include <string>
#include <vector>

namespace merivand::testing {

inline const std::vector<std::string> kExampleValues{
    "Pat Example", "12 Sample Street", "Apt 3",    "Sampletown, ZZ  00000",
    "555-0100",    "Example Mutual",   "555-0101", "",
    "POL-0001",    "Generic",          "XYZ 000",  "D-0000000"};

inline std::string ExpectedFormFile(const std::vector<std::string>& values) {
  static const char* const labels[] = {
      "Your Name:", "Address1:", "Address2:",        "City, ST  Zip:", "Phone:",         "Insurance Company:",
      "Phone #:",   "Fax:",      "Insur. Policy #:", "Vehicle Make:",  "License Plate:", "Driver's License #:"};
  auto labelled = [](const std::string& label, const std::string& rest) {
    return std::string(25 - label.size(), ' ') + label + " " + rest + "\r\n";
  };
  std::string file;
  for (std::size_t i = 0; i < 12; ++i) file += labelled(labels[i], values[i]);
  file += " \r\n";
  for (const char* label : {"Accident Date:", "Time of Accident:", "Accident Location:"}) {
    file += labelled(label, std::string(28, '_'));
    file += " \r\n";
  }
  const std::string rule(55, '_');
  file += rule + "\r\n \r\n" + rule + "\r\n \r\n";
  return file;
}

}  // namespace merivand::testing
