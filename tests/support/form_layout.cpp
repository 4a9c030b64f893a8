/*
 * Builds the form file and its print-out from plain strings. FormLines sets twelve values behind
 * their labels and adds the blank accident part; FormFile joins those lines with CR LF, and
 * FileLines takes such a file apart again. Printout passes each line through FramedLine and puts
 * head and tail around the result.
 */
#include "support/form_layout.h"

namespace merivand::testing {

namespace {

// A label may have at most 25 characters, as the subtraction is unsigned. "Phone:" has 6, so 19
// spaces go before it and its value starts in column 27.
std::string Labelled(const std::string& label, const std::string& rest) {
  return std::string(25 - label.size(), ' ') + label + " " + rest;
}

}  // namespace

const std::vector<std::string>& FormLabels() {
  static const std::vector<std::string> labels{
      "Your Name:", "Address1:", "Address2:",        "City, ST  Zip:", "Phone:",         "Insurance Company:",
      "Phone #:",   "Fax:",      "Insur. Policy #:", "Vehicle Make:",  "License Plate:", "Driver's License #:"};
  return labels;
}

const std::vector<std::string>& ExampleValues() {
  static const std::vector<std::string> values{"Pat Example", "12 Sample Street", "Apt 3",    "Sampletown, ZZ  00000",
                                               "555-0100",    "Example Mutual",   "555-0101", "",
                                               "POL-0001",    "Generic",          "XYZ 000",  "D-0000000"};
  return values;
}

std::vector<std::string> FormLines(const std::vector<std::string>& values) {
  std::vector<std::string> lines;
  // at() throws when there are fewer than twelve values; further ones are ignored.
  for (std::size_t i = 0; i < FormLabels().size(); ++i) lines.push_back(Labelled(FormLabels()[i], values.at(i)));
  lines.emplace_back(" ");
  for (const char* label : {"Accident Date:", "Time of Accident:", "Accident Location:"}) {
    lines.push_back(Labelled(label, std::string(28, '_')));
    lines.emplace_back(" ");
  }
  const std::string rule(55, '_');
  for (int i = 0; i < 2; ++i) {
    lines.push_back(rule);
    lines.emplace_back(" ");
  }
  return lines;
}

std::string FormFile(const std::vector<std::string>& values) {
  std::string file;
  for (const std::string& line : FormLines(values)) file += line + "\r\n";
  return file;
}

std::vector<std::string> FileLines(std::string_view file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = file.find("\r\n", at);
    // Without a CR LF ahead, end is npos and substr stops at the file's end, so an unended last
    // line is kept.
    lines.emplace_back(file.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return lines;
}

std::string FramedLine(const std::string& line) {
  const std::size_t n = line.size();
  if (n <= 61) return " " + line + std::string(61 - n, ' ') + "|\r\n";
  // 62 to 79 characters fit the 80 columns but cover the bar's place, so the bar goes on the next
  // row.
  if (n < 80) return " " + line + "\r\n" + std::string(62, ' ') + "|\r\n";
  // From 80 characters on, the leading space has a row to itself. A line of 100 leaves r = 20
  // after one full row, padded with 42 spaces; one of 160 leaves r = 0, and the bar gets its own
  // row.
  std::string out = " \r\n";
  std::size_t at = 0;
  for (; n - at >= 80; at += 80) out += line.substr(at, 80) + "\r\n";
  const std::size_t r = n - at;
  if (r >= 1 && r <= 62) return out + line.substr(at) + std::string(62 - r, ' ') + "|\r\n";
  return out + line.substr(at) + (r == 0 ? "" : "\r\n") + std::string(62, ' ') + "|\r\n";
}

const std::string& PrintoutHead() {
  static const std::string head = " \r\n" + std::string(62, '-') + "\r\n";
  return head;
}

const std::string& PrintoutTail() {
  static const std::string tail = " \r\n" + std::string(62, '-') + "\r\n \r\n \r\n";
  return tail;
}

std::string Printout(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += FramedLine(line);
  return PrintoutHead() + body + PrintoutTail();
}

}  // namespace merivand::testing
