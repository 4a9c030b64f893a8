// The saved particulars as a contact card: the fields, the escapes, the
// code page letters as UTF-8, what a hand-edited file gives, and no card of
// an empty form.
#include "print/contact_card.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "form/saved_form.h"
#include "platform/qrcode/qrencode_codes.h"
#include "shell/startup.h"
#include "support/fakes.h"
#include "support/form_layout.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace merivand::testing {
namespace {

// The contact card of a form file's bytes, as the code holds it (UTF-8).
std::string CardOfFile(const std::string& bytes) {
  // Declared first and so destroyed last: the directory outlives the session that reads from it.
  testing::TempDir dir("contact");
  // The bytes go in just as the case gives them, so a case can hold moved lines, tabs or a missing
  // last line end. The file is in place before the session starts.
  dir.Write("MeriVand.Txt", bytes);
  FakeMachine m;
  Platform platform = m.platform;
  // Set before the Runtime is built, so the session looks in this directory and not in the one the
  // fake machine came with.
  platform.directory = dir.Path();
  Runtime io(platform);
  Session s(io);
  StartUp(s);
  // The same steps for every case: the saved file is read through the session, the card is made
  // from what was read, and CodeTextOf gives the text that the cases compare. An empty string
  // stands for no card.
  return CodeTextOf(ContactCardOf(s.state, ReadSavedFormQuietly(s)));
}

// The example form with some values replaced. Fields count from 1, so {10, "TEL:1"} sets
// values[9], the one the card labels "Car". The index is not checked: a field must lie between 1
// and the number of example values. If a field is given twice, the later value holds.
std::string FormWith(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> values = testing::ExampleValues();
  for (const auto& [field, value] : changes) values[static_cast<std::size_t>(field - 1)] = value;
  return testing::FormFile(values);
}

// The bare comma in N divides the family name from the given names. The commas in ADR are escaped
// because they belong to the text, both those that join the address lines and the one inside
// "Sampletown, ZZ  00000".
const std::string kExampleHead =
    "MECARD:N:Example,Pat;ADR:12 Sample Street\\, Apt 3\\, Sampletown\\, ZZ  00000;TEL:555-0100;";
// Ends with the semicolon that closes the note; the cases add one more to close the card. There is
// no "Ins. fax" line, since a particular without a value gets no label either.
const std::string kExampleNote =
    "NOTE:Insurer: Example Mutual\nIns. tel: 555-0101\nPolicy: POL-0001\nCar: Generic\nPlate: XYZ 000\n"
    "License: D-0000000;";

TEST(ContactCard, TheContactCardOfAForm) {
  const std::string longMake(255, 'm');
  // An empty `card` means that the file must give no card at all.
  struct Case {
    const char* name;
    std::string file;
    std::string card;
  };
  const Case cases[] = {
      {"the worked example", testing::FormFile(testing::ExampleValues()), kExampleHead + kExampleNote + ";"},
      {"code page 437 letters become their UTF-8 ones",
       FormWith({{1, "Jos\x82 Mar\xa1\x61 Mu\xa4oz"}, {2, ""}, {3, ""}, {4, "Z\x81rich"}, {10, "Citro\x89n"}}),
       "MECARD:N:Muñoz,José María;ADR:Zürich;TEL:555-0100;"
       "NOTE:Insurer: Example Mutual\nIns. tel: 555-0101\nPolicy: POL-0001\nCar: Citroën\nPlate: XYZ 000\n"
       "License: D-0000000;;"},
      {"every value empty: no card", testing::FormFile(std::vector<std::string>(12, "")), ""},
      {"only spaces: no card", testing::FormFile(std::vector<std::string>(12, "   ")), ""},
      {"empty values and spaces around values left out",
       FormWith({{1, "  Pat  "}, {2, ""}, {3, "   "}, {4, ""}, {5, ""}, {6, ""}, {7, " 555-0101 "}, {8, "555-0102"}}),
       "MECARD:N:Pat;NOTE:Ins. tel: 555-0101\nIns. fax: 555-0102\nPolicy: POL-0001\nCar: Generic\n"
       "Plate: XYZ 000\nLicense: D-0000000;;"},
      {"no name: a contact still has one", FormWith({{1, ""}, {2, ""}, {3, ""}, {4, ""}, {6, ""}, {7, ""}}),
       "MECARD:N:Driver;TEL:555-0100;NOTE:Policy: POL-0001\nCar: Generic\nPlate: XYZ 000\nLicense: D-0000000;;"},
      {"only the second address line", FormWith({{2, ""}, {4, ""}}),
       "MECARD:N:Example,Pat;ADR:Apt 3;TEL:555-0100;" + kExampleNote + ";"},
      {"backslash, colon, comma and semicolon escaped; a line feed kept",
       FormWith({{1, "Pat \\ Example, Jr; Esq"}, {2, "One\nTwo"}, {9, "A\\B,C;D:E"}, {10, "TEL:1"}}),
       "MECARD:N:Esq,Pat \\\\ Example\\, Jr\\;;ADR:One\nTwo\\, Apt 3\\, Sampletown\\, ZZ  00000;TEL:555-0100;"
       "NOTE:Insurer: Example Mutual\nIns. tel: 555-0101\nPolicy: A\\\\B\\,C\\;D\\:E\nCar: TEL\\:1\nPlate: XYZ 000\n"
       "License: D-0000000;;"},
      {"a line feed with a carriage return after it is one line end, and no carriage return reaches the card",
       FormWith({{2, "One\n\rTwo"}, {9, "A\n\n\rB"}}),
       "MECARD:N:Example,Pat;ADR:One\nTwo\\, Apt 3\\, Sampletown\\, ZZ  00000;TEL:555-0100;"
       "NOTE:Insurer: Example Mutual\nIns. tel: 555-0101\nPolicy: A\n\nB\nCar: Generic\nPlate: XYZ 000\n"
       "License: D-0000000;;"},
      {"a long value whole", FormWith({{10, longMake}}),
       kExampleHead + "NOTE:Insurer: Example Mutual\nIns. tel: 555-0101\nPolicy: POL-0001\nCar: " + longMake +
           "\nPlate: XYZ 000\nLicense: D-0000000;;"},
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
       "MECARD:N:Example,Pat;ADR:Sampletown;NOTE:Insurer: Example Mutual\nPlate: XYZ 000;;"},
      {"a line longer than its head and of another layout left out",
       std::string(3 * kLineKept, 'z') + "\r\n" + testing::FormFile(std::vector<std::string>(12, "")), ""},
      {"the accident blanks and rules are no particulars",
       testing::FormFile(std::vector<std::string>(12, "")) + "           Accident Date: today\r\n", ""},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one failing case does not hide those after it. Each call
    // builds its own directory and session, so no case sees another's form.
    EXPECT_EQ(CardOfFile(c.file), c.card) << c.name << "\n" << testing::Escaped(c.file);
  }
}

}  // namespace
}  // namespace merivand::testing
