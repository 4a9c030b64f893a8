// The QR card and the recall of saved values in a real terminal: the keys
// as the terminal sends them, the screen as it shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/form_layout.h"
#include "support/qr_image.h"
#include "support/temp_dir.h"

namespace merivand::terminal {
namespace {

using testing::Escaped;

// The QR code library is mapped into the running program.
bool QrLibraryLoaded(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libqrencode") != std::string::npos;
}

// Up brings back the saved value, Down what was typed; Up and Enter through
// the twelve fields save the same file, byte for byte.
TEST(Recall, UpAndEnterThroughTheFormSaveTheSameFile) {
  std::vector<std::string> values = testing::ExampleValues();
  values[0] = "Jos\x82 Example ";  // a code page letter and a trailing space
  const std::string saved = testing::FormFile(values);
  PtyTerminal t;
  t.WriteFile("MeriVand.Txt", saved);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();

  t.Send("xy");
  ASSERT_TRUE(t.WaitForText(6, 12, "xy", 5)) << t.Dump();
  t.Key("Up");
  ASSERT_TRUE(t.WaitForText(6, 1, "Your Name: Jos\u00e9 Example ", 5)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return t.CursorPosition() == std::make_pair(6, 25); }, 5))
      << "the cursor at the end of the value: " << t.CursorPosition().first << "," << t.CursorPosition().second;
  t.Key("Down");
  ASSERT_TRUE(t.WaitForText(6, 1, "Your Name: xy" + std::string(67, ' '), 5)) << t.Dump();

  const int bells = t.Bells();
  for (int field = 0; field < 12; ++field) {
    t.Key("Up");
    t.Key("Enter");
  }
  ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
  t.Send("y");
  ASSERT_TRUE(t.WaitForText(22, 8, "Data Saved In File [ MeriVand.Txt ]", 10)) << t.Dump();
  EXPECT_EQ(Escaped(t.ReadFile("MeriVand.Txt").value_or("(no file)")), Escaped(saved));
  EXPECT_TRUE(t.WaitFor([&] { return t.Bells() > bells; }, 2)) << "the empty Fax has nothing to bring back";
}

// F7 from the main screen: the card on the printer, read back by zbarimg;
// the library is loaded only then.
TEST(QrCard, F7PrintsACardThatADecoderReads) {
  if (!testing::QrDecoderInstalled()) GTEST_SKIP() << "zbarimg is not installed";
  PtyTerminal t;
  t.WriteFile("MeriVand.Txt", testing::FormFile(testing::ExampleValues()));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  EXPECT_FALSE(QrLibraryLoaded(t.Pid())) << "the library waits for the first card";
  t.Key("F7");
  ASSERT_TRUE(t.WaitFor([&] { return t.ReadFile("printer.out").value_or("").size() > 1000; }, 10)) << t.Dump();
  EXPECT_TRUE(QrLibraryLoaded(t.Pid()));
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F9");
  ASSERT_TRUE(t.WaitExit(10)) << t.Dump();

  const testing::TempDir scratch("card");
  const std::string printed = t.ReadFile("printer.out").value_or("");
  EXPECT_EQ(printed.find('\f'), std::string::npos) << "no form feed after the card";
  scratch.Write("card.pgm", testing::PgmOfPrinterText(printed));
  std::string why;
  const auto text = testing::DecodeQr(scratch / "card.pgm", &why);
  ASSERT_TRUE(text) << why;
  EXPECT_TRUE(text->starts_with("MECARD:N:Example,Pat;")) << *text;
  for (std::size_t k = 1; k < testing::ExampleValues().size(); ++k) {
    const std::string held = testing::CardEscaped(testing::ExampleValues()[k]);
    EXPECT_NE(text->find(held), std::string::npos) << held << " in\n" << *text;
  }
}

}  // namespace
}  // namespace merivand::terminal
