#include "form/storage/durable_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "contracts/run_time_error.h"
#include "form/storage/in_place_rewrite.h"
#include "support/crashing_file_system.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace merivand::testing {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

const std::string kForm = "MeriVand.Txt";

// The old file, open for writing as a save finds it.
int OpenOld(FileSystem& files, const std::string& path) {
  const int fd = files.Open(path, OpenMode::kWriteExisting, 0);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(files.SetBlocking(fd), 0);
  return fd;
}

FileStatus StatusOf(FileSystem& files, int fd) {
  FileStatus status;
  EXPECT_EQ(files.Stat(fd, status), 0);
  return status;
}

// The old form's bytes and the new one's, longer, so that the rewrite needs
// room past the old end.
const std::string kOld = "old form\r\n" + std::string(600, 'o');
const std::string kNew = "new form\r\n" + std::string(1400, 'n');

// A rewrite in place that cannot finish, on a full disk or a failing device:
// however the room runs out, whichever step fails, the old bytes are all
// there afterwards, and the file keeps its old size.
TEST(InPlaceRewrite, KeepsTheOldBytesWhenItCannotFinish) {
  struct Case {
    const char* name;
    std::string bytes;  // the new content
    std::function<void(FaultyFileSystem&)> arrange;
    int number;
  };
  const auto oldSize = static_cast<std::int64_t>(kOld.size());
  const Case cases[] = {
      {"room for everything", kNew, [](auto&) {}, 0},
      {"a shorter form on a full disk", "short\r\n", [&](auto& f) { f.NoRoomPast(oldSize); }, 0},
      {"as long as the old one, on a full disk", std::string(kOld.size(), 's'), [&](auto& f) { f.NoRoomPast(oldSize); },
       0},
      {"no room past the old size", kNew,
       [&](auto& f) {
         f.Fail(FileCall::kReserve, EOPNOTSUPP);
         f.NoRoomPast(oldSize);
       },
       err::DiskFull},
      {"room for part of what goes past the old size", kNew,
       [&](auto& f) {
         f.Fail(FileCall::kReserve, EOPNOTSUPP);
         f.NoRoomPast(oldSize + 100);
       },
       err::DiskFull},
      {"no room to reserve", kNew, [&](auto& f) { f.NoRoomPast(oldSize); }, err::DiskFull},
      {"the reservation refused otherwise", kNew, [](auto& f) { f.Fail(FileCall::kReserve, EIO); }, err::DeviceIoError},
      {"an I/O error on the second write, over the old bytes", kNew,
       [](auto& f) { f.Fail(FileCall::kWriteAt, EIO, 2); }, err::DeviceIoError},
      {"an I/O error on the only write of a shorter form", "short\r\n",
       [](auto& f) { f.Fail(FileCall::kWriteAt, EIO); }, err::DeviceIoError},
      {"the new size cannot be set", "short\r\n", [](auto& f) { f.Fail(FileCall::kTruncate, EIO); },
       err::DeviceIoError},
      {"the sync fails", kNew, [](auto& f) { f.Fail(FileCall::kSync, EIO); }, err::DeviceIoError},
      {"the old bytes cannot be read", kNew, [](auto& f) { f.Fail(FileCall::kRead, EIO); }, err::DeviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write(kForm, kOld);
    FaultyFileSystem files;
    const int fd = OpenOld(files, dir / kForm);
    c.arrange(files);
    int systemError = -1;
    EXPECT_EQ(RewriteInPlace(files, fd, oldSize, c.bytes, systemError), c.number);
    if (c.number == 0) {
      EXPECT_EQ(systemError, 0);
    }
    files.Close(fd);
    EXPECT_EQ(dir.Read(kForm), c.number == 0 ? c.bytes : kOld);
  }
}

// A power cut at any step of a save leaves the old form whole or the new one
// whole, and the new one once the save has said it is done: the new bytes
// are synced before the rename, and the directory after it.
TEST(DurableSave, ACrashAtAnyStepLeavesTheOldFormOrTheNewOneWhole) {
  struct Case {
    const char* name;
    bool oldForm;     // a form is there before the save
    bool unnamed;     // the file system has unnamed files
    bool secondName;  // the old form has a second name: rewritten in place
  };
  const Case cases[] = {
      {"unnamed replacement", true, true, false},     {"named replacement", true, false, false},
      {"rewritten in place", true, true, true},       {"the first save, unnamed", false, true, false},
      {"the first save, named", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.oldForm) dir.Write(kForm, kOld);
    if (c.secondName) {
      ASSERT_EQ(link((dir / kForm).c_str(), (dir / "second").c_str()), 0);
    }
    CrashingFileSystem files(dir.Path());
    if (!c.unnamed) files.WithoutUnnamedFiles();
    std::mt19937 random;
    {
      DurableSave save(files, dir / kForm, random);
      if (c.oldForm) {
        const int existing = OpenOld(files, dir / kForm);
        ASSERT_EQ(save.Over(existing, StatusOf(files, existing)), 0);
      } else {
        ASSERT_EQ(save.Create(0644), 0);
      }
      ASSERT_EQ(save.Store(kNew), 0);
      ASSERT_EQ(save.Commit(), 0);
    }
    // What a crash leaves of the form: its bytes, or "none" without its name.
    auto formAfter = [](const CrashingFileSystem::Crash& crash) {
      const auto form = crash.files.find(kForm);
      return form == crash.files.end() ? std::string("none") : form->second;
    };
    const std::string before = c.oldForm ? kOld : "none";
    for (const auto& crash : files.Crashes()) {
      const std::string form = formAfter(crash);
      EXPECT_TRUE(form == before || form == kNew)
          << "after " << crash.after << ": " << form.size() << " bytes: " << form.substr(0, 12);
    }
    ASSERT_FALSE(files.Crashes().empty());
    EXPECT_EQ(formAfter(files.Crashes().back()), kNew) << "the finished save is lost in a crash";
    EXPECT_EQ(dir.Read(kForm), kNew);
    std::vector<std::string> names = {kForm};
    if (c.secondName) names.push_back("second");
    EXPECT_EQ(dir.Names(), names) << "a replacement was left behind";
  }
}

// A second name keeps the old form's file: it is rewritten in place, and
// only at the commit.
TEST(DurableSave, RewritesAFileWithTwoNamesInPlaceAtTheCommit) {
  TempDir dir;
  dir.Write(kForm, kOld);
  ASSERT_EQ(link((dir / kForm).c_str(), (dir / "second").c_str()), 0);
  FaultyFileSystem files;
  std::mt19937 random;
  const int existing = OpenOld(files, dir / kForm);
  DurableSave save(files, dir / kForm, random);
  ASSERT_EQ(save.Over(existing, StatusOf(files, existing)), 0);
  ASSERT_EQ(save.Store(kNew), 0);
  EXPECT_EQ(dir.Read("second"), kOld);
  ASSERT_EQ(save.Commit(), 0);
  EXPECT_EQ(dir.Read("second"), kNew);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{kForm, "second"}));
}

// Dropped before its commit, a save leaves nothing, named or not, and the
// old file as it was.
TEST(DurableSave, LeavesNothingWithoutTheCommit) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed replacement" : "named replacement");
    TempDir dir;
    FaultyFileSystem files;
    if (!unnamed) files.WithoutUnnamedFiles();
    std::mt19937 random;
    {
      DurableSave fresh(files, dir / kForm, random);
      ASSERT_EQ(fresh.Create(0644), 0);
      ASSERT_EQ(fresh.Store(kNew), 0);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    EXPECT_EQ(files.OpenDescriptors(), 0U) << "a descriptor was left open";
  }
}

// A save clears away the replacements that killed saves left, but not one
// that a running save holds, nor anything else that looks like one.
TEST(DurableSave, RemovesTheReplacementsOfKilledSaves) {
  TempDir dir;
  dir.Write(kForm, kOld);
  const std::vector<std::string> kept = {".MeriVand.Txt.tmpInUse1", ".MeriVand.Txt.tmpTooLong", ".Other.Txt.tmpKilled",
                                         "MeriVand.Txt.tmpKilled"};
  for (const std::string& name : kept) dir.Write(name, "kept");
  dir.Write(".MeriVand.Txt.tmpKilled", "left over");
  fs::create_directory(dir / ".MeriVand.Txt.tmpFolder");
  const int held = open((dir / ".MeriVand.Txt.tmpInUse1").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  FaultyFileSystem files;
  std::mt19937 random;
  {
    DurableSave save(files, dir / kForm, random);
    const int existing = OpenOld(files, dir / kForm);
    ASSERT_EQ(save.Over(existing, StatusOf(files, existing)), 0);
    ASSERT_EQ(save.Store(kNew), 0);
    ASSERT_EQ(save.Commit(), 0);
  }
  close(held);
  std::vector<std::string> expected = kept;
  expected.push_back(".MeriVand.Txt.tmpFolder");
  expected.push_back(kForm);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
  EXPECT_TRUE(DurableSave::IsReplacementName(".MeriVand.Txt.tmpAbc123", dir / kForm));
  EXPECT_FALSE(DurableSave::IsReplacementName(".MeriVand.Txt.tmpAbc12", dir / kForm));
}

}  // namespace
}  // namespace merivand::testing
