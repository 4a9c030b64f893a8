// F7 to a printer that draws its pages (a PDF): the card is handed over as a
// page of its own, the title and the code's modules, and no text is printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qrcode/qrencode_codes.h"
#include "print/qr_card.h"
#include "support/form_layout.h"
#include "support/headless.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand::testing {
namespace {

const std::string kTitle = "    Driver's Particulars As A Contact: Scan The Code With A Phone Camera";

// What a phone takes from the drawn code.
std::string Decoded(const QrSymbol& code) {
  std::string text;
  for (const std::string& line : CardLines(code)) text += line + "\r\n";
  TempDir dir("drawn-card");
  dir.Write("card.pgm", PgmOfPrinterText(text));
  std::string why;
  const auto read = DecodeQr(dir / "card.pgm", &why);
  return read ? *read : "(nothing decoded: " + why + ")";
}

TEST(DrawnCard, ThePrinterGetsTheTitleAndTheCodeAsAPageOfItsOwn) {
  if (!QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"the worked example", ExampleValues()},
      // More than the 80-column line's code holds.
      {"long values", std::vector<std::string>(12, std::string(40, 'x'))},
  };
  for (const Case& c : cases) {
    HeadlessProgram p;
    p.printer.drawing = true;
    p.WriteFile(FormFile(c.values));
    p.Press(Fn(3)).Press(Fn(7));
    p.Run();
    ASSERT_EQ(p.printer.drawn.size(), 1u) << c.name;
    const DrawnPage& page = p.printer.drawn[0];
    EXPECT_EQ(page.lines, std::vector<std::string>{kTitle}) << c.name;
    ASSERT_GT(page.code.size, 0) << c.name;
    EXPECT_LE(page.code.size + 2 * kQuietZone, kDrawnCodeModules) << c.name;
    const std::string text = Decoded(page.code);
    EXPECT_TRUE(text.starts_with("MECARD:N:")) << c.name << ": " << text;
    // The family name, the name's last word, comes first.
    const std::string family = c.values[0].substr(c.values[0].rfind(' ') + 1);
    EXPECT_TRUE(text.starts_with("MECARD:N:" + family)) << c.name << ": " << text;
    // The form went as text before it; nothing of the card did.
    HeadlessProgram formOnly;
    formOnly.WriteFile(FormFile(c.values));
    formOnly.Press(Fn(3));
    formOnly.Run();
    EXPECT_EQ(p.printer.bytes, formOnly.printer.bytes) << c.name;
    EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.") << c.name << ": restarted";
  }
}

TEST(DrawnCard, APrinterThatFailsShowsTheMissingFileMessage) {
  HeadlessProgram p;
  p.printer.drawing = true;
  p.printer.writeError = 25;
  p.WriteFile(FormFile(ExampleValues()));
  p.Press(Fn(7));
  p.Run();
  EXPECT_TRUE(p.printer.drawn.empty());
  EXPECT_NE(p.Row(22).find("Didn't Find File { MeriVand.Txt }"), std::string::npos) << p.Row(22);
}

}  // namespace
}  // namespace merivand::testing
