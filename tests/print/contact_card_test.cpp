// The saved particulars as a contact card: the fields, the escapes, the
// code page letters as UTF-8, and what a hand-edited file gives.
#include "print/contact_card.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "form/saved_form.h"
#include "platform/qrcode/qrencode_codes.h"
#include "shell/startup.h"
#include "support/form_layout.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace merivand::testing {
namespace {

// The contact card of a form file's bytes, as the code holds it (UTF-8).
std::string VCardOfFile(const std::string& bytes) {
  // The file goes through the same steps as in the program: it lies in a fresh directory under the
  // form's name, a Session starts up there, and the saved form is read quietly. The directory must
  // be set before the Runtime is built on this Platform, and StartUp must run before the read,
  // which works on the session.
  testing::TempDir dir("vcard");
  dir.Write("MeriVand.Txt", bytes);
  FakeMachine m;
  Platform platform = m.platform;
  platform.directory = dir.Path();
  Runtime io(platform);
  Session s(io);
  StartUp(s);
  // VCardOf works in the form's code page letters; CodeTextOf turns the result into UTF-8, the
  // encoding in which the expected cards are written.
  return CodeTextOf(VCardOf(s.state, ReadSavedFormQuietly(s)));
}

// Puts the fixed first and last lines around the properties and ends each one with CR LF.
// Card({"N:;;;;", "FN:"}) gives five lines: BEGIN, VERSION, N, FN and END.
std::string Card(const std::vector<std::string>& properties) {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  for (const std::string& p : properties) card += p + "\r\n";
  return card + "END:VCARD\r\n";
}

// The example form with some values replaced. Fields count from 1, so {10, "x"} changes values[9],
// the vehicle make. A number below 1 or above the count of values would index outside the vector,
// as nothing checks it here.
std::string FormWith(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> values = testing::ExampleValues();
  for (const auto& [field, value] : changes) values[static_cast<std::size_t>(field - 1)] = value;
  return testing::FormFile(values);
}

// The doubled backslash puts a backslash and an n into the card, not a line feed: the note is a
// single property whose six labelled values are parted by escaped line ends.
const std::string kExampleNote =
    "NOTE:Insurance Company: Example Mutual\\nPhone #: 555-0101\\nInsur. Policy #: POL-0001\\n"
    "Vehicle Make: Generic\\nLicense Plate: XYZ 000\\nDriver's License #: D-0000000";

TEST(ContactCard, TheContactCardOfAForm) {
  // Far longer than a printed line. The expected card holds the 255 letters in one piece, neither
  // cut nor folded.
  const std::string longMake(255, 'm');
  struct Case {
    const char* name;
    std::string file;
    std::string card;
  };
  // A hex escape takes in as many hex digits as follow it, so the a after \xa1 is written \x61; a
  // plain a would become part of the same escape. Line ends count one by one: "A\n\n\rB" has two,
  // and the carriage return adds none. In the hand-edited file the plate stands first, yet the
  // note keeps the order of the form.
  const Case cases[] = {
      {"the worked example", testing::FormFile(testing::ExampleValues()),
       Card({"N:Example;Pat;;;", "FN:Pat Example", "ADR:;;12 Sample Street\\nApt 3;Sampletown\\, ZZ  00000;;;",
             "TEL;TYPE=VOICE:555-0100", kExampleNote})},
      {"code page 437 letters become their UTF-8 ones",
       FormWith({{1, "Jos\x82 Mar\xa1\x61 Mu\xa4oz"}, {4, "Z\x81rich"}, {10, "Citro\x89n"}}),
       Card({"N:Muñoz;José María;;;", "FN:José María Muñoz", "ADR:;;12 Sample Street\\nApt 3;Zürich;;;",
             "TEL;TYPE=VOICE:555-0100",
             "NOTE:Insurance Company: Example Mutual\\nPhone #: 555-0101\\nInsur. Policy #: POL-0001\\n"
             "Vehicle Make: Citroën\\nLicense Plate: XYZ 000\\nDriver's License #: D-0000000"})},
      {"every value empty: the name the format requires, nothing else",
       testing::FormFile(std::vector<std::string>(12, "")), Card({"N:;;;;", "FN:"})},
      {"empty values and spaces around values left out",
       FormWith({{1, "  Pat  "}, {2, ""}, {3, "   "}, {4, ""}, {5, ""}, {6, ""}, {7, " 555-0101 "}}),
       Card({"N:Pat;;;;", "FN:Pat",
             "NOTE:Phone #: 555-0101\\nInsur. Policy #: POL-0001\\nVehicle Make: Generic\\n"
             "License Plate: XYZ 000\\nDriver's License #: D-0000000"})},
      {"only the second address line", FormWith({{2, ""}, {4, ""}}),
       Card({"N:Example;Pat;;;", "FN:Pat Example", "ADR:;;Apt 3;;;;", "TEL;TYPE=VOICE:555-0100", kExampleNote})},
      {"backslash, comma, semicolon and line feed escaped",
       FormWith({{1, "Pat \\ Example, Jr; Esq"}, {2, "One\nTwo"}, {9, "A\\B,C;D"}}),
       Card({"N:Esq;Pat \\\\ Example\\, Jr\\;;;;", "FN:Pat \\\\ Example\\, Jr\\; Esq",
             "ADR:;;One\\nTwo\\nApt 3;Sampletown\\, ZZ  00000;;;", "TEL;TYPE=VOICE:555-0100",
             "NOTE:Insurance Company: Example Mutual\\nPhone #: 555-0101\\nInsur. Policy #: A\\\\B\\,C\\;D\\n"
             "Vehicle Make: Generic\\nLicense Plate: XYZ 000\\nDriver's License #: D-0000000"})},
      {"a line feed with a carriage return after it is one line end, and no bare one reaches the card",
       FormWith({{2, "One\n\rTwo"}, {9, "A\n\n\rB"}}),
       Card({"N:Example;Pat;;;", "FN:Pat Example", "ADR:;;One\\nTwo\\nApt 3;Sampletown\\, ZZ  00000;;;",
             "TEL;TYPE=VOICE:555-0100",
             "NOTE:Insurance Company: Example Mutual\\nPhone #: 555-0101\\nInsur. Policy #: A\\n\\nB\\n"
             "Vehicle Make: Generic\\nLicense Plate: XYZ 000\\nDriver's License #: D-0000000"})},
      {"a long value whole", FormWith({{10, longMake}}),
       Card({"N:Example;Pat;;;", "FN:Pat Example", "ADR:;;12 Sample Street\\nApt 3;Sampletown\\, ZZ  00000;;;",
             "TEL;TYPE=VOICE:555-0100",
             "NOTE:Insurance Company: Example Mutual\\nPhone #: 555-0101\\nInsur. Policy #: POL-0001\\n"
             "Vehicle Make: " +
                 longMake + "\\nLicense Plate: XYZ 000\\nDriver's License #: D-0000000"})},
      {"a hand-edited file: lines moved, a label twice, lines of another layout",
       "   Phone: 555-9999\r\n"                         // not in the form's columns: left out
       "           License Plate: XYZ 000\r\n"          // moved up
       "               Your Name: Pat Example\r\n"      // the first of two
       "               Your Name: Someone Else\r\n"     //
       "Note to self: renew in May\r\n"                 // no label of the form
       "                Address1:12 Sample Street\r\n"  // no space after the label: left out
       "       Insurance Company: Example Mutual\r\n"
       "\t         Insur. Policy #: POL-0001\r\n"  // a tab before the label: left out
       "           City, ST  Zip: Sampletown",     // no line end at the end
       Card({"N:Example;Pat;;;", "FN:Pat Example", "ADR:;;;Sampletown;;;",
             "NOTE:Insurance Company: Example Mutual\\nLicense Plate: XYZ 000"})},
      {"a line longer than its head and of another layout left out",
       std::string(3 * kLineKept, 'z') + "\r\n" + testing::FormFile(std::vector<std::string>(12, "")),
       Card({"N:;;;;", "FN:"})},
      {"the accident blanks and rules are no particulars",
       testing::FormFile(std::vector<std::string>(12, "")) + "           Accident Date: today\r\n",
       Card({"N:;;;;", "FN:"})},
  };
  // The whole text is compared, so a property out of order, an extra one or a wrong line end
  // fails. The message shows the file with its control characters escaped.
  for (const Case& c : cases) {
    EXPECT_EQ(VCardOfFile(c.file), c.card) << c.name << "\n" << testing::Escaped(c.file);
  }
}

}  // namespace
}  // namespace merivand::testing
