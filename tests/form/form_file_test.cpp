// The saved form file: its bytes, and what a failed save leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "contracts/run_time_error.h"
#include "support/faulty_file_system.h"
#include "support/form_layout.h"
#include "support/headless.h"
#include "support/users.h"

namespace merivand::testing {
namespace {

constexpr const char* kFormFile = "MeriVand.Txt";

using testing::ExampleValues;
using testing::FormFile;
using testing::Identity;
using testing::Nobody;

std::string SaveForm(const std::vector<std::string>& values) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(values).Press(Key('Y'));
  p.Run();
  return p.ReadFile().value_or("<none>");
}

TEST(FormFile, BytesForTheValues) {
  // Empty values, ordinary ones, blanks only (which must not be trimmed away), and a 255-character
  // first value that wraps on the screen but must stay one line in the file.
  const std::vector<std::vector<std::string>> cases{
      std::vector<std::string>(12, ""),
      ExampleValues(),
      std::vector<std::string>(12, "   "),
      {std::string(255, 'w'), "b", "", "", "", "", "", "", "", "", "", "z"},
  };
  for (const auto& values : cases) EXPECT_EQ(SaveForm(values), FormFile(values)) << values[0];
  // Literal sizes, so that a layout error shared with FormFile would still show. Each value adds
  // just its own length: the example values hold 114 characters, and 636 + 114 = 750.
  EXPECT_EQ(SaveForm(std::vector<std::string>(12, "")).size(), 636u);
  EXPECT_EQ(SaveForm(ExampleValues()).size(), 750u);
}

TEST(FormFile, CodePageCharactersAreStoredAsTyped) {
  std::vector<std::string> values(12, "");
  values[0] = "Jos\x82";  // é in code page 437
  // Bytes above 0x7F are negative where char is signed; 0xFF is the one most easily mistaken for
  // an end-of-input value of -1.
  values[1] = "\xb0\xdb\xff";
  EXPECT_EQ(SaveForm(values), FormFile(values));
}

TEST(FormFile, ReplacesALongerFileWhole) {
  HeadlessProgram p;
  // Far longer than the 750 bytes saved over it: a write that did not cut the file would leave
  // 4250 old bytes at the end.
  p.WriteFile(std::string(5000, 'o'));
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  p.Run();
  EXPECT_EQ(p.ReadFile(), FormFile(ExampleValues()));
}

TEST(FormFile, ADifferentlyCasedFileIsReadAndReplacedInPlace) {
  HeadlessProgram p;
  p.WriteFile("A\r\n", "MERIVAND.TXT");
  p.Press(Fn(3));
  p.Run();
  // The 3 is the length of " A ", the file's only line as it follows the head of the printout.
  EXPECT_EQ(p.printer.bytes.substr(0, testing::PrintoutHead().size() + 3), testing::PrintoutHead() + " A ");

  HeadlessProgram q;
  q.WriteFile("old", "MERIVAND.TXT");
  q.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  q.Run();
  // Read under the name it already had: the save has to find the existing spelling, not just
  // create its own.
  EXPECT_EQ(q.ReadFile("MERIVAND.TXT"), FormFile(ExampleValues()));
  EXPECT_FALSE(q.ReadFile("MeriVand.Txt")) << "no second variant";
}

// A save that fails keeps what the user typed: the error and the file name
// stand on row 22 for five seconds, the cause on row 23 (over the last
// value, which two long ones pushed there), the old form stays as it was;
// then the save question comes back with row 23 as it was, and Y saves the
// same values once the cause is mended. So whether or not a failed print
// armed the file-error handler before.
TEST(FormFile, AFailedSaveKeepsTheValuesAndAsksAgain) {
  // One way for a save to fail. arrange sets it up while the save question waits, message is the
  // text expected before the file name, and mend undoes what ClearFaults cannot, such as a changed
  // mode or a removed folder. An empty watched means there is no old form to compare.
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&, const HeadlessProgram&)> arrange;
    std::string message;
    std::function<void(const HeadlessProgram&)> mend = {};
    bool superuser = false;           // the case needs another user's files
    std::string watched = kFormFile;  // the file that must keep the old form
  };
  const std::string old = FormFile(ExampleValues());
  // A slash and the form file's name, not a directory; the busy case passes it along with the
  // failing open.
  const std::string folder = "/" + std::string(kFormFile);
  const Case cases[] = {
      {"disk full on the second block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, ENOSPC, 2); }, "Disk full"},
      {"a short first block", [](auto& f, auto&) { f.ShortWrite(1, 100); }, "Disk full"},
      {"sync fails", [](auto& f, auto&) { f.Fail(FileCall::kSync, EIO); }, "Device I/O error"},
      {"rename refused", [](auto& f, auto&) { f.Fail(FileCall::kRename, EACCES); }, "Path/File access error"},
      {"read-only disk", [](auto& f, auto&) { f.Fail(FileCall::kRename, EROFS); }, "Permission denied"},
      {"no free handle", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EMFILE); }, "Too many files"},
      {"form file busy", [&](auto& f, auto&) { f.Fail(FileCall::kOpen, ETXTBSY, 1, folder); }, "Permission denied"},
      {"read-only form file", [](auto&, auto& p) { ASSERT_EQ(chmod(p.FormFilePath().c_str(), 0444), 0); },
       "Path/File access error", [](auto& p) { ASSERT_EQ(chmod(p.FormFilePath().c_str(), 0644), 0); }},
      {"folder removed", [](auto&, auto& p) { std::filesystem::remove_all(p.Directory()); }, "Path not found",
       [](auto& p) { std::filesystem::create_directory(p.Directory()); }, false, ""},
      {"an I/O error on the second write of a form with two names, rewritten in place",
       [](auto& f, auto& p) {
         // A second hard link makes the save rewrite the file in place instead of renaming a
         // replacement over it. Failing the second write means the first has already overwritten
         // old bytes, which must be put back.
         ASSERT_EQ(link(p.FormFilePath().c_str(), (p.Directory() + "/second").c_str()), 0);
         f.Fail(FileCall::kWriteAt, EIO, 2);
       },
       "Device I/O error", [](auto& p) { std::filesystem::remove(p.Directory() + "/second"); }},
      {"a link another user planted in a folder others may write",
       [](auto&, auto& p) {
         // The old form moves to "victim" and a link takes its name. lchown changes the owner of
         // the link itself, not of its target, and 01777 is a sticky folder open to all, like
         // /tmp. The save must not write through the link.
         std::filesystem::rename(p.FormFilePath(), p.Directory() + "/victim");
         ASSERT_EQ(symlink("victim", p.FormFilePath().c_str()), 0);
         ASSERT_EQ(lchown(p.FormFilePath().c_str(), Nobody().uid, Nobody().gid), 0);
         ASSERT_EQ(chmod(p.Directory().c_str(), 01777), 0);
       },
       "Path/File access error", [](auto& p) { std::filesystem::remove(p.FormFilePath()); }, true, "victim"},
  };
  std::vector<std::string> values = ExampleValues();
  // More than one block, and the last value on row 23.
  values[0] = std::string(255, 'n');
  // From column 12 the name fills 69 + 80 + 80 + 26 characters, rows 6 to 9; Address1 then takes
  // rows 10 to 13. The ten short fields follow from row 14, so the last one lands on row 23.
  values[1] = std::string(255, 'm');
  for (const bool armed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (armed ? ", the file-error handler armed" : ""));
      if (c.superuser && geteuid() != 0) {
        // Only this case is passed over; GTEST_SKIP would leave the whole test and drop the cases
        // after it.
        std::cout << "[  SKIPPED ] " << c.name << ": needs the superuser to make another user's files\n";
        continue;
      }
      HeadlessProgram p;
      FaultyFileSystem fs;
      p.files = &fs;
      p.WriteFile(old);
      if (armed) {
        // The failed print arms the handler; waiting 5.1 seconds lets its five-second message go
        // before F1.
        p.printer.openError = err::DeviceUnavailable;
        p.Press(Fn(3)).Wait(5.1);
      }
      p.Press(Fn(1)).FillForm(values);
      std::string before;
      // Steps are only queued here and run inside Run, in this order. Arranging the fault after
      // the form is filled keeps it away from the reading of the old form at F1, and before takes
      // row 23 while nothing covers it yet.
      p.script.AtNextWaitDo([&](Keyboard&) {
        before = p.Row(23);
        c.arrange(fs, p);
      });
      p.Press(Key('y'));
      std::string failed[2];
      std::optional<std::string> during;
      // Runs while the error message stands. The old form is read before mend touches the folder,
      // and the faults are cleared so that the second Y can succeed.
      p.script.AtNextWaitDo([&](Keyboard&) {
        failed[0] = p.Row(22);
        failed[1] = p.Row(23);
        if (!c.watched.empty()) during = p.ReadFile(c.watched);
        fs.ClearFaults();
        if (c.mend) c.mend(p);
      });
      std::string asked[2];
      std::uint8_t askedColour = 0;
      p.Wait(5.1);
      p.script.AtNextWaitDo([&](Keyboard&) {
        asked[0] = p.Row(22);
        asked[1] = p.Row(23);
        askedColour = p.AttrAt(23, 21);
      });
      p.Press(Key('Y'));
      p.Run();

      // The message starts in column 8, index 7; the 14 is the length of ": MeriVand.Txt".
      EXPECT_EQ(failed[0].substr(7, c.message.size() + 14), c.message + ": MeriVand.Txt");
      EXPECT_TRUE(failed[1].starts_with("save: ")) << failed[1];
      if (!c.watched.empty()) {
        EXPECT_EQ(during, old) << "the old form is as it was";
      }
      EXPECT_EQ(asked[0].substr(25, 44), "<<  You Wish To Save This Data    Y / N   >>");
      // Shows that row 23 really held the last value, from column 21 after its 19-character label
      // and a space; otherwise the next check could pass on a blank row.
      EXPECT_EQ(before.substr(20, values[11].size()), values[11]);
      EXPECT_EQ(asked[1], before) << "the cause went with its message, and gave back what it covered";
      EXPECT_EQ(askedColour, Attribute(15, 0)) << "the value in white again";
      EXPECT_FALSE(p.ended);
      EXPECT_EQ(p.Text(22, 8, 35), "Data Saved In File [ MeriVand.Txt ]");
      EXPECT_EQ(p.ReadFile(), FormFile(values)) << "the same values, saved the second time";
      // In the link case the file behind the link must still hold the old form after the
      // successful save too.
      if (c.watched != kFormFile && !c.watched.empty()) {
        EXPECT_EQ(p.ReadFile(c.watched), old);
      }
      for (const auto& entry : std::filesystem::directory_iterator(p.Directory())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == kFormFile || name == c.watched) << name << ": a temporary file is left";
      }
    }
  }
}

// N after a failed save drops the values and restarts; a function key while
// the failure stands is taken as an event, as at the question.
TEST(FormFile, AfterAFailedSaveNDropsTheValuesAndFunctionKeysAreEvents) {
  HeadlessProgram p;
  FaultyFileSystem fs;
  p.files = &fs;
  p.WriteFile("old");
  fs.Fail(FileCall::kWrite, ENOSPC, 0);
  // The question returns only when the five seconds are over, so n is sent after 5.1.
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y')).Wait(5.1).Press(Key('n')).Wait(1);
  p.Run();
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(p.ReadFile(), "old");
  EXPECT_EQ(p.Text(2, 25, 19), "Merivad Information") << "a fresh main screen";

  HeadlessProgram q;
  FaultyFileSystem faulty;
  q.files = &faulty;
  faulty.Fail(FileCall::kWrite, ENOSPC, 0);
  // F9 comes one second into the message, well before the question returns, and must end the
  // program normally with nothing saved.
  q.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y')).PressAfter(1, Fn(9));
  q.Run();
  ASSERT_TRUE(q.ended);
  EXPECT_EQ(q.ended->exitCode, 0);
  EXPECT_FALSE(q.ReadFile());
}

TEST(FormFile, PermissionBitsAreKept) {
  HeadlessProgram p;
  p.WriteFile("old");
  // A replacement renamed over the form is a new file with a mode of its own, so the old bits have
  // to be carried over; 0600 differs from the usual 0644 and would show a default.
  chmod(p.FormFilePath().c_str(), 0600);
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  p.Run();
  struct stat info {};
  ASSERT_EQ(stat(p.FormFilePath().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace merivand::testing
