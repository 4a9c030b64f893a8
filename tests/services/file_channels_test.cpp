/*
 * Exercises FileChannels on real files in a throwaway directory, with FaultyFileSystem in between
 * to make chosen calls fail and to count the calls and sizes. A typical test puts files in place,
 * runs channel calls, then compares the bytes, mode bits and directory listing left behind.
 * Failures arrive as RunTimeError, which ErrorOf turns into a number the case tables can hold.
 * Order matters: a fault is armed before the call meant to meet it, and written content is looked
 * for under its final name only after CloseAll.
 */
#include "services/file_channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "services/run_time_error.h"
#include "support/faulty_file_system.h"

namespace merivand::testing {
namespace {

namespace fs = std::filesystem;

// Mixed case on purpose, so the name lookup test can tell an exact match from one that only
// ignores case.
const std::string kForm = "MeriVand.Txt";

// A fresh directory per test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // The leading :: is needed because a bare TempDir here means this class. mkdtemp overwrites
    // the six X characters in place, so it needs a writable buffer.
    std::string pattern = ::testing::TempDir() + "merivand-files-XXXXXX";
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
  }
  ~TempDir() {
    // A test may have taken write permission from the directory, which would stop its entries from
    // being removed, so the owner bits come back first. The error_code overloads keep the
    // destructor from throwing.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The temporary stream is closed at the end of its statement, so the bytes are on file before the
// chmod. Setting the mode explicitly makes it exact whatever the umask. A failed ASSERT leaves
// only this helper, not the calling test.
void Put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A file that cannot be opened gives the same empty string as an empty file; Names is what shows
// presence.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  return info.st_mode & 07777;
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. Sorting is by byte, so upper case comes before lower
  // case. Since nothing is filtered out, a leftover temporary file makes a comparison fail.
  std::sort(names.begin(), names.end());
  return names;
}

// The run-time error number `action` raised, or 0.
int ErrorOf(const std::function<void()>& action) {
  // Other exception types pass through and fail the test instead of being mistaken for a number.
  try {
    action();
  } catch (const RunTimeError& e) {
    return e.number;
  }
  return 0;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  // umask returns the previous mask while setting the new one, so one call does both. The mask
  // belongs to the whole process, hence the restore.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

class FileChannelsTest : public ::testing::Test {
 protected:
  // Declaration order counts: channels is built from the two members above it and destroyed before
  // them, so it is gone before the directory is removed.
  TempDir dir;
  FaultyFileSystem files;
  FileChannels channels{files, dir.path()};

  // Uses channel 1, which must be free. Errors from any of the three calls pass to the caller, so
  // it can be wrapped in ErrorOf.
  void Save(const std::string& bytes, const std::string& name = kForm) {
    channels.OpenForWriting(name, 1);
    channels.Write(1, bytes);
    channels.CloseAll();
  }
};

TEST_F(FileChannelsTest, ReadsLinesUntilTheEnd) {
  // The last line has no CR LF and must still be returned as a line; only the read after it raises
  // InputPastEnd.
  Put(dir / kForm, "one\r\n" + std::string(600, 'x') + "\r\nlast");
  channels.OpenForReading(kForm, 1);
  std::vector<std::string> lines;
  while (!channels.EndOfData(1)) lines.push_back(channels.ReadLine(1));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", std::string(600, 'x'), "last"}));
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), err::InputPastEnd);
  channels.CloseAll();
}

TEST_F(FileChannelsTest, StoresFullBlocksAndTheRestAtTheClose) {
  const std::string bytes(1100, 'a');
  channels.OpenForWriting(kForm, 1);
  // 511 bytes is one short of a block, so nothing is written yet. The other 589 bring the total to
  // 1100 = 512 + 512 + 76: two full blocks go out at once and the 76 wait for the close.
  channels.Write(1, bytes.substr(0, 511));
  EXPECT_TRUE(files.WriteSizes().empty());
  channels.Write(1, bytes.substr(511));
  EXPECT_EQ(files.WriteSizes(), (std::vector<std::size_t>{512, 512}));
  channels.CloseAll();
  EXPECT_EQ(files.WriteSizes(), (std::vector<std::size_t>{512, 512, 76}));
  EXPECT_EQ(Get(dir / kForm), bytes);
  EXPECT_EQ(Names(dir), std::vector<std::string>{kForm});
}

TEST_F(FileChannelsTest, ReplacesALongerFileWhole) {
  // The old content is far longer than the new 5 bytes, so any surviving tail would show.
  Put(dir / kForm, std::string(2000, 'o'));
  Save("new\r\n");
  EXPECT_EQ(Get(dir / kForm), "new\r\n");
}

TEST_F(FileChannelsTest, NothingOpenForWritingIsSavedWithoutTheClose) {
  Put(dir / kForm, "old");
  {
    FileChannels unfinished(files, dir.path());
    unfinished.OpenForWriting(kForm, 1);
    // 700 bytes is more than one 512-byte block, so a block has already been written when the
    // destructor runs at the closing brace. The old file must be intact all the same, with no
    // partial file beside it.
    unfinished.Write(1, std::string(700, 'n'));
  }
  EXPECT_EQ(Get(dir / kForm), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{kForm});
}

// A step of the column tests: bytes to write, or a column to advance to.
using Step = std::variant<std::string, int>;

TEST_F(FileChannelsTest, AdvancesToColumnsByTheWrittenBytes) {
  struct Case {
    std::vector<Step> steps;
    std::string bytes;
  };
  // Columns count from 1. After "ab" the column is 3, so advancing to 5 adds two spaces and
  // advancing to 3 adds none. After "abcdef" it is 7, already past 3, so a CR LF and two spaces
  // follow. Tab, 0x01 and 0x1b take no column, while 0xff and 0x80 take one each. CR goes back to
  // column 1, but LF alone leaves the column as it is: "abc\n" stays at 4 and needs two spaces to
  // reach 6. The 600-byte case checks that the count survives a block being written out.
  const std::vector<Case> cases = {
      {{5, std::string("x")}, "    x"},
      {{std::string("ab"), 5, std::string("x")}, "ab  x"},
      {{std::string("ab"), 3}, "ab"},
      {{1}, ""},
      {{std::string("abcdef"), 3, std::string("x")}, "abcdef\r\n  x"},
      {{std::string("\t\x01\x1b"), 3}, "\t\x01\x1b  "},
      {{std::string("\xff\x80"), 4}, "\xff\x80 "},
      {{std::string("abc\r"), 3}, "abc\r  "},
      {{std::string("abc\n"), 6}, "abc\n  "},
      {{std::string("abc\r\n"), 3, std::string("x\r\n"), 2}, "abc\r\n  x\r\n "},
      {{std::string(600, 'a') + "\r\n", 26}, std::string(600, 'a') + "\r\n" + std::string(25, ' ')},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    // Each case replaces the file of the one before, and the CloseAll below frees channel 1 for
    // the next round.
    channels.OpenForWriting(kForm, 1);
    for (const Step& step : cases[i].steps) {
      if (const auto* text = std::get_if<std::string>(&step)) {
        channels.Write(1, *text);
      } else {
        channels.AdvanceToColumn(1, std::get<int>(step));
      }
    }
    channels.CloseAll();
    EXPECT_EQ(Get(dir / kForm), cases[i].bytes);
  }
}

TEST_F(FileChannelsTest, FailedSaveLeavesTheOldFile) {
  struct Case {
    const char* name;
    // Runs after the old file is in place, since one case changes that file's mode.
    std::function<void(FaultyFileSystem&, const TempDir&)> arrange;
    int number;
  };
  // The errno alone does not decide the number: ENOSPC is DiskFull from a write but TooManyFiles
  // from opening the .tmp file, and a rename gives different numbers for EACCES and EROFS. The
  // faults on the 2nd and 3rd write are reached because 1100 bytes make three writes. The last
  // case needs a check of the target itself, because a rename asks for write permission on the
  // directory, not on the file being replaced.
  const Case cases[] = {
      {"disk full on the 2nd block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, ENOSPC, 2); }, err::DiskFull},
      {"short 1st block", [](auto& f, auto&) { f.ShortWrite(1, 100); }, err::DiskFull},
      {"disk full on the last block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, ENOSPC, 3); }, err::DiskFull},
      {"quota on the 1st block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, EDQUOT); }, err::DiskFull},
      {"sync fails", [](auto& f, auto&) { f.Fail(FileCall::kSync, EIO); }, err::DeviceIoError},
      {"close fails", [](auto& f, auto&) { f.Fail(FileCall::kClose, EIO, 1, ".tmp"); }, err::DeviceIoError},
      {"rename refused", [](auto& f, auto&) { f.Fail(FileCall::kRename, EACCES); }, err::PathFileAccessError},
      {"rename on read-only disk", [](auto& f, auto&) { f.Fail(FileCall::kRename, EROFS); }, err::PermissionDenied},
      {"directory read-only", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EACCES, 1, ".tmp"); },
       err::PathFileAccessError},
      {"directory full", [](auto& f, auto&) { f.Fail(FileCall::kOpen, ENOSPC, 1, ".tmp"); }, err::TooManyFiles},
      {"no free handle", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EMFILE, 1, ".tmp"); }, err::TooManyFiles},
      {"target busy", [](auto& f, auto&) { f.Fail(FileCall::kOpen, ETXTBSY, 1, "/" + kForm); }, err::PermissionDenied},
      {"target not ours", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EACCES, 1, "/" + kForm); },
       err::PathFileAccessError},
      {"permission bits not set", [](auto& f, auto&) { f.Fail(FileCall::kChmod, EPERM); }, err::PathFileAccessError},
      {"target without write bits", [](auto&, auto& d) { ASSERT_EQ(chmod((d / kForm).c_str(), 0444), 0); },
       err::PathFileAccessError},
  };
  const std::string old = "old form\r\n" + std::string(1000, 'o');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    FaultyFileSystem faulty;
    FileChannels save(faulty, here.path());
    Put(here / kForm, old, 0640);
    c.arrange(faulty, here);
    // Read after arrange, so the case that sets 0444 is compared with 0444 and not with 0640.
    const mode_t mode = ModeOf(here / kForm);
    // The whole save is wrapped because the cases fail at different points: some at the open, some
    // at a block, others not before the close.
    EXPECT_EQ(ErrorOf([&] {
                save.OpenForWriting(kForm, 1);
                save.Write(1, std::string(1100, 'n'));
                save.CloseAll();
              }),
              c.number);
    EXPECT_EQ(Get(here / kForm), old);
    EXPECT_EQ(ModeOf(here / kForm), mode);
    EXPECT_EQ(Names(here), std::vector<std::string>{kForm});
    // The failed channel is closed: it can be opened again.
    faulty.ClearFaults();
    // The first CloseAll must not raise the old failure a second time.
    EXPECT_EQ(ErrorOf([&] {
                save.CloseAll();
                save.OpenForReading(kForm, 1);
                save.CloseAll();
              }),
              0);
  }
}

TEST_F(FileChannelsTest, ReadOnlyDirectoryRefusesTheSave) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Put(dir / kForm, "old");
  // 0555 still allows lookup and reading but no new entries. The old file itself stays writable,
  // so the refusal comes from the directory, where the replacement would have to be created.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(ErrorOf([&] { Save("new"); }), err::PathFileAccessError);
  EXPECT_EQ(Get(dir / kForm), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{kForm});
}

TEST_F(FileChannelsTest, CloseAllClosesEverythingBeforeRaising) {
  Put(dir / "a.txt", "old a");
  Put(dir / "r.txt", "read me\r\n");
  channels.OpenForReading("r.txt", 3);
  channels.OpenForWriting("a.txt", 1);
  channels.OpenForWriting("b.txt", 2);
  channels.Write(1, "new a");
  channels.Write(2, "new b");
  // Only the replacement of a.txt fails. Channel 2 must still be saved and channel 3 closed before
  // the error comes out.
  files.Fail(FileCall::kRename, EACCES, 1, "a.txt");
  EXPECT_EQ(ErrorOf([&] { channels.CloseAll(); }), err::PathFileAccessError);
  EXPECT_EQ(Get(dir / "a.txt"), "old a");
  EXPECT_EQ(Get(dir / "b.txt"), "new b");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.txt", "b.txt", "r.txt"}));
  EXPECT_EQ(files.Count(FileCall::kOpen) - files.Count(FileCall::kClose), 0) << "a descriptor was left open";
  // Shows that all three numbers are free again, and that one file may be open for reading on
  // several channels at once.
  for (const int channel : {1, 2, 3}) EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("r.txt", channel); }), 0);
}

TEST_F(FileChannelsTest, SaveKeepsThePermissionBits) {
  // With this mask a newly created file would lose bits: 0666 would become 0640 and 0751 would
  // become 0750. Equal modes after the save therefore mean the bits were taken over from the old
  // file.
  const ScopedUmask mask(027);
  for (const mode_t mode : {mode_t{0666}, mode_t{0600}, mode_t{0751}}) {
    SCOPED_TRACE(mode);
    Put(dir / kForm, "old", mode);
    Save("new");
    EXPECT_EQ(ModeOf(dir / kForm), mode);
  }
  // With no old file to follow, the umask applies: 0666 without 027 is 0640.
  Save("fresh", "new.txt");
  EXPECT_EQ(ModeOf(dir / "new.txt"), 0640U);
}

TEST_F(FileChannelsTest, FindsTheNameIgnoringCase) {
  struct Case {
    std::vector<std::string> present;
    std::string chosen;  // empty: none, the name as given
  };
  // An exact spelling wins over the others; without one, MERIVAND.TXT is taken before
  // merivand.txt. Names that are merely longer or shorter do not match. The cases with several
  // spellings need a file system that tells case apart, or their files would be one and the same.
  const std::vector<Case> cases = {
      {{"MERIVAND.TXT"}, "MERIVAND.TXT"},
      {{"merivand.txt", "MERIVAND.TXT"}, "MERIVAND.TXT"},
      {{"merivand.txt", "MERIVAND.TXT", kForm}, kForm},
      {{"MeriVand.Txt.bak", "xMERIVAND.TXT", "MERIVAND.TX"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present.front() + " and others, expecting \"" + c.chosen + "\"");
    TempDir here;
    FileChannels named(files, here.path());
    // Each file holds its own name as its first line, so ReadLine reveals which one was opened.
    for (const std::string& name : c.present) Put(here / name, name + "\r\n");

    const int opened = ErrorOf([&] { named.OpenForReading(kForm, 1); });
    if (c.chosen.empty()) {
      EXPECT_EQ(opened, err::FileNotFound);
    } else {
      ASSERT_EQ(opened, 0);
      EXPECT_EQ(named.ReadLine(1), c.chosen);
    }
    named.CloseAll();

    // Writing must settle on the same file as reading and keep its spelling on disk. Only when
    // nothing matches does a new entry appear, under the name as given.
    named.OpenForWriting(kForm, 1);
    named.Write(1, "saved");
    named.CloseAll();
    std::vector<std::string> expected = c.present;
    if (c.chosen.empty()) expected.push_back(kForm);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(here), expected);
    const std::string& saved = c.chosen.empty() ? kForm : c.chosen;
    // The files not chosen must still hold their own names.
    for (const std::string& name : expected) EXPECT_EQ(Get(here / name), name == saved ? "saved" : name + "\r\n");
  }
}

TEST_F(FileChannelsTest, OpenAndUseFailuresRaiseTheirNumbers) {
  struct Case {
    const char* name;
    std::function<void(FileChannels&, FaultyFileSystem&, const TempDir&)> run;
    int number;
  };
  using F = FileChannels&;
  using Faulty = FaultyFileSystem&;
  using D = const TempDir&;
  // Besides the refusals at the open, the table covers misuse of channels: numbers outside 1 to
  // 255, a number already in use, a closed channel, and writing to one opened for reading.
  const Case cases[] = {
      {"read a missing file", [](F c, Faulty, D) { c.OpenForReading(kForm, 1); }, err::FileNotFound},
      {"read in a missing directory", [](F, Faulty f, D d) { FileChannels(f, d / "gone").OpenForReading(kForm, 1); },
       err::PathNotFound},
      {"write in a missing directory", [](F, Faulty f, D d) { FileChannels(f, d / "gone").OpenForWriting(kForm, 1); },
       err::PathNotFound},
      {"read under a plain file",
       [](F, Faulty f, D d) {
         Put(d / "plain", "");
         FileChannels(f, d / "plain").OpenForReading(kForm, 1);
       },
       err::PathNotFound},
      {"write under a plain file",
       [](F, Faulty f, D d) {
         Put(d / "plain", "");
         FileChannels(f, d / "plain").OpenForWriting(kForm, 1);
       },
       err::PathNotFound},
      {"read a directory",
       [](F c, Faulty, D d) {
         // On POSIX systems opening a directory read-only succeeds, so this refusal cannot come
         // from the open call alone.
         fs::create_directory(d / kForm);
         c.OpenForReading(kForm, 1);
       },
       err::PathFileAccessError},
      {"write over a directory",
       [](F c, Faulty, D d) {
         fs::create_directory(d / kForm);
         c.OpenForWriting(kForm, 1);
       },
       err::PathFileAccessError},
      {"empty name", [](F c, Faulty, D) { c.OpenForReading("", 1); }, err::BadFileName},
      {"name with a directory", [](F c, Faulty, D) { c.OpenForWriting("sub/" + kForm, 1); }, err::BadFileName},
      {"read refused",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         f.Fail(FileCall::kOpen, EACCES);
         c.OpenForReading(kForm, 1);
       },
       err::PathFileAccessError},
      {"read: no free handle",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         f.Fail(FileCall::kOpen, EMFILE);
         c.OpenForReading(kForm, 1);
       },
       err::TooManyFiles},
      {"read: locked",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         f.Fail(FileCall::kOpen, EBUSY);
         c.OpenForReading(kForm, 1);
       },
       err::PermissionDenied},
      {"read: any other refusal",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         // ENOMEM stands for an errno without a number of its own; for reading, those end up as
         // FileNotFound.
         f.Fail(FileCall::kOpen, ENOMEM);
         c.OpenForReading(kForm, 1);
       },
       err::FileNotFound},
      {"reading a block fails",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         c.OpenForReading(kForm, 1);
         // Armed after the open, so the case depends on ReadLine itself fetching data from the
         // file.
         f.Fail(FileCall::kRead, EIO);
         c.ReadLine(1);
       },
       err::DeviceIoError},
      {"channel 0", [](F c, Faulty, D) { c.OpenForWriting(kForm, 0); }, err::IllegalFunctionCall},
      {"channel 256", [](F c, Faulty, D) { c.OpenForWriting(kForm, 256); }, err::IllegalFunctionCall},
      {"channel already open",
       [](F c, Faulty, D) {
         c.OpenForWriting(kForm, 255);
         // The different file name makes no difference: a channel holds one file at a time.
         c.OpenForWriting("other", 255);
       },
       err::IllegalFunctionCall},
      {"read a closed channel", [](F c, Faulty, D) { c.ReadLine(1); }, err::IllegalFunctionCall},
      {"write a reading channel",
       [](F c, Faulty, D d) {
         Put(d / kForm, "x");
         c.OpenForReading(kForm, 1);
         c.Write(1, "x");
       },
       err::IllegalFunctionCall},
      {"advance to column 0",
       [](F c, Faulty, D) {
         c.OpenForWriting(kForm, 1);
         c.AdvanceToColumn(1, 0);
       },
       err::IllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    FaultyFileSystem faulty;
    // Several cases leave a channel open. The destructor deals with it at the end of the round,
    // while faulty and the directory still exist.
    FileChannels open(faulty, here.path());
    EXPECT_EQ(ErrorOf([&] { c.run(open, faulty, here); }), c.number);
  }
}

}  // namespace
}  // namespace merivand::testing
