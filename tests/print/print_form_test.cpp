/*
 * Runs the whole program without a terminal and checks what F3 and F5 send to a fake printer and
 * leave on the screen. A test sets up the form file, the printer's faults and the clock, queues
 * keys and waits as a script, calls Run once, and then looks at the final state. To see two
 * moments, such as just before and just after a message goes, it therefore needs two programs. A
 * good print-out is the head, one framed line for each line of the file, and the tail.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/form_layout.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

// The missing-file message has two colours: its words and braces are light green, the file name in
// columns 27 to 38 is white. Tests probe columns 8, 27 and 39 to catch a change that starts or
// ends one column off.
constexpr std::uint8_t kLightGreen = Attribute(10, 0);
constexpr std::uint8_t kWhite = Attribute(15, 0);

const std::string& kHead = testing::PrintoutHead();
const std::string& kTail = testing::PrintoutTail();
using testing::FileLines;
using testing::FormFile;
using testing::FramedLine;
using testing::Printout;

TEST(PrintForm, ProgramsOwnFormIs29FramedLines) {
  HeadlessProgram p;
  const std::string form = FormFile(std::vector<std::string>(12, ""));
  p.WriteFile(form);
  p.Press(Fn(3));
  p.Run();
  EXPECT_EQ(p.printer.bytes, Printout(FileLines(form)));
  std::size_t lines = 0;
  // The search position moves inside the condition; stepping by two goes past the CR LF just
  // found, so it is not counted again.
  for (std::size_t at = 0; (at = p.printer.bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 29u);
  EXPECT_EQ(p.printer.opens, 2) << "the close in the middle reopens the channel";
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.") << "restarted";
  // This cell tells a restart from a resumed screen: it is white here, and light green after the
  // missing-file message has run out.
  EXPECT_EQ(p.AttrAt(2, 25), kWhite) << "the colour in force when F3 was pressed";
}

TEST(PrintForm, ThreeLineFileOfTheFrameRules) {
  HeadlessProgram p;
  // Three cases of the frame: a short line, an empty one and one that fits exactly. The text area
  // is 61 columns between a leading space and the bar, so "A" is followed by 60 blanks.
  p.WriteFile("A\r\n\r\n" + std::string(61, 'x') + "\r\n");
  p.Press(Fn(3));
  p.Run();
  // Written out without FramedLine, so that the frame is checked apart from the helper that the
  // other tests rely on.
  EXPECT_EQ(p.printer.bytes, kHead + " A" + std::string(60, ' ') + "|\r\n" + " " + std::string(61, ' ') + "|\r\n" +
                                 " " + std::string(61, 'x') + "|\r\n" + kTail);
}

TEST(PrintForm, LongLinesFollowThePrinterRules) {
  // The longest ones come to the printer in pieces.
  for (const std::size_t length : {61u, 62u, 79u, 80u, 81u, 142u, 143u, 160u, 4095u, 4096u, 4097u, 100000u}) {
    HeadlessProgram p;
    std::string line;
    // The letters run through the alphabet so that pieces printed twice, lost or in the wrong
    // order change the text; with a single repeated letter a swap would not show. The line "B"
    // after it checks that the next line starts afresh.
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
    p.WriteFile(line + "\r\nB\r\n");
    p.Press(Fn(3));
    p.Run();
    EXPECT_EQ(p.printer.bytes, Printout({line, "B"})) << "length " << length;
  }
}

TEST(PrintForm, MissingFileShowsTheMessageForFiveSecondsAndPrintsNothing) {
  HeadlessProgram p;
  p.Press(Fn(3)).Wait(4.9);
  p.Run();
  EXPECT_TRUE(p.printer.bytes.empty());
  // The full row is compared, 7 + 33 + 40 = 80 columns, so remains of the key bar beside the
  // message would fail.
  EXPECT_EQ(p.Row(22), std::string(7, ' ') + "Didn't Find File { MeriVand.Txt }" + std::string(40, ' '));
  EXPECT_EQ(p.AttrAt(22, 8), kLightGreen);
  EXPECT_EQ(p.AttrAt(22, 27), kWhite);
  EXPECT_EQ(p.AttrAt(22, 39), kLightGreen);

  HeadlessProgram later;
  later.Press(Fn(3)).Wait(5.1);
  later.Run();
  EXPECT_EQ(later.Text(22, 3, 22), "F1 > Created Car Info.");
  EXPECT_EQ(later.AttrAt(2, 25), kLightGreen) << "resumed, not restarted: the colour the message left";
}

// Whatever has the form file's name but is not a plain file is a missing
// form: nothing waits for a writer or reads for ever.
TEST(PrintForm, AFormFileThatIsNoPlainFileIsMissing) {
  struct Case {
    const char* name;
    // Puts the special file at the form's path. False means that it could not be made, and the
    // test stops there instead of passing because the file is simply missing.
    std::function<bool(const std::string& path)> make;
  };
  // Opening a pipe for reading would block until a writer came, and /dev/zero has no end. The
  // device is reached through a symbolic link, since making a device node takes special rights; so
  // the check must look at what the link points to.
  const Case cases[] = {
      {"named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }},
      {"device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
      {"directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }},
      {"socket",
       [](const std::string& path) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path and its closing zero must both fit: where sun_path has 108 bytes, 107
         // characters are the longest path. This comes before the copy of size + 1 bytes.
         if (path.size() >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         // It is bind that creates the name in the directory, and the name stays after the
         // descriptor is closed, so the program finds a socket file that nobody serves.
         const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0) close(fd);
         return bound;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessProgram p;
    ASSERT_TRUE(c.make(p.FormFilePath()));
    p.Press(Fn(3)).Wait(4.9);
    p.Run();
    EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
    EXPECT_TRUE(p.printer.bytes.empty());

    HeadlessProgram later;
    ASSERT_TRUE(c.make(later.FormFilePath()));
    later.Press(Fn(3)).Wait(5.1);
    later.Run();
    EXPECT_EQ(later.Text(22, 3, 22), "F1 > Created Car Info.") << "the program goes on";
  }
}

TEST(PrintForm, AKeyEndsTheMessageEarly) {
  HeadlessProgram p;
  p.Press(Fn(3)).PressAfter(1, Key('q'));
  p.Run();
  EXPECT_EQ(p.Text(22, 3, 22), "F1 > Created Car Info.");
}

TEST(PrintForm, EmptyFilePrintsTheHeadThenTheMessage) {
  // The second file starts with 0x1A, the DOS end-of-file character, so the "A" behind it does not
  // count. The literal is split because A is a hex digit and would join the escape. The head is
  // already on paper when the first read finds nothing; the tail does not follow.
  for (const std::string& file : {std::string(), std::string("\x1a"
                                                             "A\r\n")}) {
    HeadlessProgram p;
    p.WriteFile(file);
    p.Press(Fn(3));
    p.Run();
    EXPECT_EQ(p.printer.bytes, kHead);
    EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  }
}

TEST(PrintForm, PrinterOffGivesTheMessageAlthoughTheFileExists) {
  HeadlessProgram p;
  p.WriteFile("A\r\n");
  p.printer.openError = 68;
  p.Press(Fn(3));
  p.Run();
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  EXPECT_EQ(p.ReadFile(), "A\r\n");
}

// The port's cause stands on row 23 while the message stands, and goes with it.
TEST(PrintForm, PrinterFailureShowsItsCauseBesideTheMessage) {
  const std::string cause = "printer: queue office is not accepting jobs";
  // F3 against a printer that refuses with `why`, then the script.
  const auto failing = [](HeadlessProgram& p, const std::string& why) -> HeadlessProgram& {
    p.WriteFile("A\r\n");
    p.printer.openError = 68;
    p.printer.cause = why;
    return p.Press(Fn(3));
  };
  HeadlessProgram p;
  failing(p, cause).Wait(4.9);
  p.Run();
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  EXPECT_EQ(p.Row(23), cause + std::string(80 - cause.size(), ' '));
  EXPECT_EQ(p.AttrAt(23, 1), Attribute(7, 0));
  EXPECT_EQ(p.AttrAt(22, 8), kLightGreen) << "the message keeps its own colours";

  HeadlessProgram again;
  // The second F3 comes at 4.9 seconds, while the first message stands. Half a second later the
  // first would be over, so what row 23 shows then belongs to the second failure.
  failing(again, std::string(100, 'x')).Wait(4.9).Press(Fn(3)).Wait(0.5);
  again.Run();
  EXPECT_EQ(again.Row(23), std::string(80, 'x')) << "cut to the line; shown again at the next failure";

  HeadlessProgram gone;
  failing(gone, cause).Wait(5.1);
  gone.Run();
  EXPECT_EQ(gone.Row(23), std::string(80, ' ')) << "cleared when the message goes";
  EXPECT_EQ(gone.Text(22, 3, 22), "F1 > Created Car Info.");
}

// A print-out that went well but not as usual (a stopped queue that keeps
// the page): the fresh main screen shows the printer's word on row 23 for
// five seconds while the clock goes on; nothing waits for it.
TEST(PrintForm, ThePrintersNoticeStandsFiveSecondsOnTheMainScreen) {
  const std::string notice = "printer: queue office is stopped; the page waits there";
  // The finished program is handed back by pointer, so it need not be copied or moved after its
  // run.
  const auto printed = [&](double seconds) {
    auto p = std::make_unique<HeadlessProgram>();
    p->WriteFile("A\r\n");
    p->printer.notice = notice;
    p->Press(Fn(3)).Wait(seconds);
    p->Run();
    return p;
  };
  const auto standing = printed(4.9);
  EXPECT_EQ(standing->printer.bytes, kHead + FramedLine("A") + kTail) << "the whole page went out";
  EXPECT_EQ(standing->Row(23), notice + std::string(80 - notice.size(), ' '));
  EXPECT_EQ(standing->AttrAt(23, 1), Attribute(7, 0));
  EXPECT_EQ(standing->Text(22, 3, 22), "F1 > Created Car Info.") << "the main screen is back";
  EXPECT_EQ(standing->Text(3, 60, 8), "14:05:14") << "the clock goes on";
  EXPECT_EQ(standing->Screen().Row(), 4) << "the cursor is where the clock left it";

  const auto gone = printed(5.1);
  EXPECT_EQ(gone->Row(23), std::string(80, ' '));
  EXPECT_EQ(gone->Text(3, 60, 8), "14:05:14");

  // F5 meanwhile: the notice stays its five seconds.
  HeadlessProgram ejected;
  ejected.WriteFile("A\r\n");
  ejected.printer.notice = notice;
  // F5 comes one second after F3 and the run ends three seconds later, four in all and still
  // inside the notice's five.
  ejected.Press(Fn(3)).PressAfter(1, Fn(5)).Wait(3);
  ejected.Run();
  EXPECT_EQ(ejected.Row(23).substr(0, notice.size()), notice);
  EXPECT_EQ(ejected.printer.bytes.back(), '\f');
}

// Without a cause row 23 is left as the screen had it.
TEST(PrintForm, FailureWithoutCauseLeavesRow23Alone) {
  HeadlessProgram p;
  p.printer.openError = 68;
  p.WriteFile("A\r\n");
  p.Press(Fn(3)).Wait(1);
  p.Run();
  EXPECT_EQ(p.Row(23), std::string(80, ' '));
}

TEST(PrintForm, PrinterFailingMidwayKeepsWhatWasPrinted) {
  HeadlessProgram p;
  p.WriteFile("A\r\nB\r\n");
  p.printer.writeError = 27;
  // The printer fails ten bytes into the first framed line: the leading space, the "A" and eight
  // blanks are out, and they stay out.
  p.printer.failAfter = kHead.size() + 10;
  p.Press(Fn(3));
  p.Run();
  EXPECT_EQ(p.printer.bytes, (kHead + FramedLine("A")).substr(0, kHead.size() + 10));
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
}

TEST(PrintForm, AfterAFailedPrintTheHandlerStaysArmed) {
  {  // F5 with the printer still off shows the message instead of ending.
    HeadlessProgram p;
    p.printer.openError = 68;
    // The failed F3 has armed the handler, and going back to the main screen does not disarm it.
    // Without that earlier F3, a failing F5 ends the program, as the last Eject test shows.
    p.Press(Fn(3)).Wait(5.1).Press(Fn(5)).Wait(1);
    p.Run();
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  }
  {  // Printing can fail again and again.
    HeadlessProgram p;
    // Five failures are waited out in full; the sixth is looked at after one second, while its
    // message stands.
    for (int i = 0; i < 5; ++i) p.Press(Fn(3)).Wait(5.1);
    p.Press(Fn(3)).Wait(1);
    p.Run();
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  }
  {  // The date line stays as it was at the start.
    HeadlessProgram p;
    // Two seconds before midnight: the wait of 5.1 seconds runs into the next day, so a date drawn
    // anew on the way back would read October 22.
    p.clock.Set(2004, 10, 21, 23, 59, 58);
    p.Press(Fn(3)).Wait(5.1);
    p.Run();
    EXPECT_EQ(p.Text(3, 3, 16), "October 21, 2004");
  }
}

TEST(PrintForm, F3WhileTheMessageStandsTriesAgain) {
  HeadlessProgram p;
  p.Press(Fn(3)).PressAfter(1, Fn(3)).Wait(1);
  p.Run();
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }") << "the message came back";
}

TEST(PrintForm, F1WhileTheMessageStandsStartsTheForm) {
  HeadlessProgram p;
  p.Press(Fn(3)).PressAfter(1, Fn(1));
  p.Run();
  EXPECT_EQ(p.Row(6).substr(0, 10), "Your Name:");
}

TEST(Eject, OneFormFeedScreenUnchanged) {
  // An untouched program gives the screen to compare with, row by row.
  HeadlessProgram before;
  before.Run();
  HeadlessProgram p;
  p.Press(Fn(5));
  p.Run();
  EXPECT_EQ(p.printer.bytes, "\f");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(p.Row(row), before.Row(row));
  HeadlessProgram twice;
  twice.Press(Fn(5)).Press(Fn(5)).Wait(2);
  twice.Run();
  EXPECT_EQ(twice.printer.bytes, "\f\f");
  EXPECT_EQ(twice.Text(3, 60, 8), "14:05:11") << "the clock goes on";
}

TEST(Eject, UntrappedPrinterFailureEndsTheProgram) {
  HeadlessProgram p;
  p.interactive = false;
  p.printer.openError = 24;
  // No F3 comes first, so no handler is armed and the error reaches the top: its text on the
  // screen and exit code 255.
  p.Press(Fn(5));
  p.Run();
  ASSERT_TRUE(p.ended);
  EXPECT_EQ(p.ended->exitCode, 255);
  EXPECT_EQ(p.Row(5).substr(0, 14), "Device timeout");
}

}  // namespace
}  // namespace merivand::testing
