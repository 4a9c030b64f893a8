// The form file's byte layout and the page the program prints from it,
// written out from the layout rules, independent of the program's writer and
// printer: the one copy that every test checks against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace merivand::testing {

// The twelve labels typed on the entry screen, in the file's order.
const std::vector<std::string>& FormLabels();

// A worked example of the twelve values, plain ASCII.
const std::vector<std::string>& ExampleValues();

// The 23 lines of the form file for twelve values (code page 437 bytes), without
// their line ends: each value after its right-aligned label, then the blanks of
// the accident date, time and place and two rules, each line followed by " ".
std::vector<std::string> FormLines(const std::vector<std::string>& values);

// The whole form file: the 23 lines, each ended with CR LF.
std::string FormFile(const std::vector<std::string>& values);

// The lines of a file of CR LF lines, without their ends.
std::vector<std::string> FileLines(std::string_view file);

// The printer's bytes for one line inside the frame: a space, the line padded
// to column 62, the bar in column 63; longer lines wrap as the printer channel
// wraps them at 80 columns.
std::string FramedLine(const std::string& line);

// What the print-out starts with (a blank line and the head rule) and ends
// with (a blank line, the tail rule and two blank lines).
const std::string& PrintoutHead();
const std::string& PrintoutTail();

// The whole print-out of the lines: a head rule, the framed lines, a tail rule
// and two blank lines. No form feed: that is the page eject's.
std::string Printout(const std::vector<std::string>& lines);

}  // namespace merivand::testing
