// The saved form file: its bytes, and what a failed save leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/faulty_file_system.h"
#include "support/form_layout.h"
#include "support/headless.h"

namespace merivand::testing {
namespace {

using support::ExampleValues;
using support::FormFile;

std::string SaveForm(const std::vector<std::string>& values) {
  HeadlessProgram p;
  p.Press(Fn(1)).FillForm(values).Press(Key('Y'));
  p.Run();
  return p.ReadFile().value_or("<none>");
}

TEST(FormFile, BytesForTheValues) {
  const std::vector<std::vector<std::string>> cases{
      std::vector<std::string>(12, ""),
      ExampleValues(),
      std::vector<std::string>(12, "   "),
      {std::string(255, 'w'), "b", "", "", "", "", "", "", "", "", "", "z"},
  };
  for (const auto& values : cases) EXPECT_EQ(SaveForm(values), FormFile(values)) << values[0];
  EXPECT_EQ(SaveForm(std::vector<std::string>(12, "")).size(), 636u);
  EXPECT_EQ(SaveForm(ExampleValues()).size(), 750u);
}

TEST(FormFile, CodePageCharactersAreStoredAsTyped) {
  std::vector<std::string> values(12, "");
  values[0] = "Jos\x82";  // é in code page 437
  values[1] = "\xb0\xdb\xff";
  EXPECT_EQ(SaveForm(values), FormFile(values));
}

TEST(FormFile, ReplacesALongerFileWhole) {
  HeadlessProgram p;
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
  EXPECT_EQ(p.printer.bytes.substr(0, 3 + 64 + 3), " \r\n" + std::string(62, '-') + "\r\n" + " A ");

  HeadlessProgram q;
  q.WriteFile("old", "MERIVAND.TXT");
  q.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  q.Run();
  EXPECT_EQ(q.ReadFile("MERIVAND.TXT"), FormFile(ExampleValues()));
  EXPECT_FALSE(q.ReadFile("MeriVand.Txt")) << "no second variant";
}

// A save that fails on the way: the old form must be there, byte for byte.
struct FailedSave {
  const char* name;
  FileCall call;
  int error;
  int nth;
  int number;  // the error the program reports
};

TEST(FormFile, AFailedSaveNeverLosesTheOldForm) {
  const FailedSave cases[] = {
      {"disk full on the second block", FileCall::kWrite, ENOSPC, 2, 61},
      {"disk full on the first block", FileCall::kWrite, ENOSPC, 1, 61},
      {"sync fails", FileCall::kSync, EIO, 1, 0},
      {"rename refused", FileCall::kRename, EACCES, 1, 75},
      // The first open reads the saved values at F1; the second is the save's.
      {"no file handle", FileCall::kOpen, EMFILE, 2, 67},
  };
  const std::string old = FormFile(ExampleValues());
  std::vector<std::string> values(12, std::string(60, 'n'));  // 1 KB: more than one block
  for (const FailedSave& c : cases) {
    HeadlessProgram p;
    FaultyFileSystem fs;
    p.files = &fs;
    p.interactive = false;
    p.WriteFile(old);
    fs.Fail(c.call, c.error, c.nth);
    p.Press(Fn(1)).FillForm(values).Press(Key('y'));
    p.Run();
    EXPECT_EQ(p.ReadFile(), old) << c.name;
    ASSERT_TRUE(p.ended) << c.name;
    EXPECT_EQ(p.ended->exitCode, 255) << c.name << ": no handler armed, the report ends the program";
    if (c.number != 0) {
      const std::string message = c.number == 61   ? "Disk full"
                                  : c.number == 75 ? "Path/File access error"
                                                   : "Too many files";
      EXPECT_NE((p.Row(22) + p.Row(23) + p.Row(24)).find(message), std::string::npos) << c.name;
    }
    for (const auto& entry : std::filesystem::directory_iterator(p.Directory())) {
      EXPECT_EQ(entry.path().filename(), "MeriVand.Txt") << c.name << ": the temporary file is gone";
    }
  }
}

TEST(FormFile, AFailedSaveAfterAFailedPrintShowsTheMessage) {
  HeadlessProgram p;
  FaultyFileSystem fs;
  p.files = &fs;
  fs.Fail(FileCall::kWrite, ENOSPC, 0);
  p.Press(Fn(3)).Wait(5.1).Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y')).Wait(1);
  p.Run();
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(p.Text(22, 8, 33), "Didn't Find File { MeriVand.Txt }");
  EXPECT_FALSE(p.ReadFile());
}

TEST(FormFile, AReadOnlyFormIsRefusedAndKept) {
  HeadlessProgram p;
  p.interactive = false;
  p.WriteFile("old");
  chmod(p.FormFilePath().c_str(), 0444);
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  p.Run();
  ASSERT_TRUE(p.ended);
  EXPECT_EQ(p.ended->exitCode, 255);
  EXPECT_EQ(p.ReadFile(), "old");
  EXPECT_NE((p.Row(22) + p.Row(23) + p.Row(24)).find("Path/File access error"), std::string::npos);
}

TEST(FormFile, PermissionBitsAreKept) {
  HeadlessProgram p;
  p.WriteFile("old");
  chmod(p.FormFilePath().c_str(), 0600);
  p.Press(Fn(1)).FillForm(ExampleValues()).Press(Key('y'));
  p.Run();
  struct stat info {};
  ASSERT_EQ(stat(p.FormFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace merivand::testing
