/*
 * Checks how a printer setting's text becomes a kind, a target and two time-outs, and how a path
 * is sorted into a kind of file. The first test gives the parser a lookup over a fixed table, so
 * its results don't depend on the machine it runs on. The second runs the real lookup against the
 * file system.
 */
#include "platform/printer/printer_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "support/temp_dir.h"

namespace merivand {
namespace {

using namespace std::chrono_literals;

// Every form of the setting, on a machine whose files are given by a table.
TEST(PrinterSettingTest, ParsesEveryFormOfTheSetting) {
  // Two entries set the kind of file against the name: /tmp/pages.pdf is a FIFO despite its
  // ending, and /dev/shm/page.prn a plain file despite lying under /dev.
  const std::map<std::string, PathKind> machine = {
      {"/dev/lp0", PathKind::CharacterDevice}, {"/dev/usb/lp1", PathKind::CharacterDevice},
      {"/tmp/printer-fifo", PathKind::Fifo},   {"out.prn", PathKind::Other},
      {"/tmp/pages.pdf", PathKind::Fifo},      {"/srv/tty-like", PathKind::CharacterDevice},
      {"/dev/shm/page.prn", PathKind::Other},
  };
  const PathLookup lookup = [&machine](const std::string& path) {
    const auto found = machine.find(path);
    // A path outside the table counts as missing, which the parser judges by place: /dev/lp7
    // becomes a Device, new/missing.prn a File.
    return found == machine.end() ? PathKind::Missing : found->second;
  };
  // The near misses fix the order of the rules: /dev/lp0.pdf is missing under /dev and stays a
  // Device, so that rule comes before the .pdf ending.
  const struct {
    std::string setting;
    PrinterKind kind;
    std::string target;
  } cases[] = {
      {"", PrinterKind::Default, "/dev/lp0"},
      {"cups", PrinterKind::Spooler, ""},
      {"cups:office", PrinterKind::Spooler, "office"},
      {"cups:office/duplex", PrinterKind::Spooler, "office/duplex"},
      {"cups:", PrinterKind::Spooler, ""},
      {"cupsy", PrinterKind::File, "cupsy"},
      {"|lp -d office", PrinterKind::Command, "lp -d office"},
      {"|", PrinterKind::Command, ""},
      {"/dev/lp0", PrinterKind::Device, "/dev/lp0"},
      {"/dev/usb/lp1", PrinterKind::Device, "/dev/usb/lp1"},
      {"/dev/lp7", PrinterKind::Device, "/dev/lp7"},  // missing under /dev: a printer switched off
      {"/srv/tty-like", PrinterKind::Device, "/srv/tty-like"},
      {"/dev/shm/page.prn", PrinterKind::File, "/dev/shm/page.prn"},
      {"/tmp/printer-fifo", PrinterKind::Fifo, "/tmp/printer-fifo"},
      {"out.prn", PrinterKind::File, "out.prn"},
      {"new/missing.prn", PrinterKind::File, "new/missing.prn"},
      {"card.pdf", PrinterKind::PdfFile, "card.pdf"},
      {"/home/ann/Printout.PDF", PrinterKind::PdfFile, "/home/ann/Printout.PDF"},
      {".pdf", PrinterKind::PdfFile, ".pdf"},
      {"pdf", PrinterKind::File, "pdf"},
      {"out.pdf.txt", PrinterKind::File, "out.pdf.txt"},
      {"/dev/lp0.pdf", PrinterKind::Device, "/dev/lp0.pdf"},
      {"/tmp/pages.pdf", PrinterKind::Fifo, "/tmp/pages.pdf"},  // a FIFO takes the bytes raw
  };
  for (const auto& c : cases) {
    const PrinterSetting parsed = ParsePrinterSetting(c.setting, lookup);
    EXPECT_EQ(static_cast<int>(parsed.kind), static_cast<int>(c.kind)) << "'" << c.setting << "'";
    EXPECT_EQ(parsed.target, c.target) << "'" << c.setting << "'";
    // Written as plain numbers, so a changed default fails here for every form.
    EXPECT_EQ(parsed.timeout, 20s) << "'" << c.setting << "'";
    EXPECT_EQ(parsed.idle, 15s) << "'" << c.setting << "'";
  }
}

TEST(PrinterSettingTest, LooksUpWhatKindOfFileAPathIs) {
  EXPECT_EQ(LookUpPath("/dev/null"), PathKind::CharacterDevice);
  EXPECT_EQ(LookUpPath("/"), PathKind::Other);
  EXPECT_EQ(LookUpPath("/nonexistent/merivand"), PathKind::Missing);
  const testing::TempDir dir;
  // Without the FIFO the last lookup would find nothing to classify, hence the assertion that
  // stops the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(LookUpPath(dir / "fifo"), PathKind::Fifo);
}

}  // namespace
}  // namespace merivand
