/*
 * Runs numbered file channels against real files in temporary folders, through a file system
 * wrapper that can make a chosen call fail or fall short. The usual path is to arrange the folder,
 * open a channel, write, close all channels, and then compare the bytes, names, modes and owners
 * left on disk. Written bytes replace the old form only at the close, so an error may come from
 * the open, a write or the close, and the tests catch all three together as one number, 0 for
 * none. Cases with files of another user need the superuser and are skipped without it.
 */
#include "form/storage/file_channels.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "contracts/run_time_error.h"
#include "platform/posix/posix_file_system.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/users.h"

namespace merivand::testing {
namespace {

namespace fs = std::filesystem;

using testing::ErrorOf;
using testing::TempDir;

// The mixed case matters: the tests of name lookup need an exact spelling that differs from both
// the all-capitals and the all-lowercase one.
const std::string kForm = "MeriVand.Txt";

// The mode is set by chmod because the umask would take bits from the mode of a newly created
// file. The stream is a temporary, so its bytes are flushed and the file closed before chmod runs.
// A failed assertion here leaves only this function; the calling test goes on.
void Put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Binary mode keeps CR LF as written. A file that cannot be opened gives an empty string, because
// the stream iterators are at their end at once, so a comparison with "" does not prove that the
// file exists.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a plain
// file's 0100640 comes back as 0640. A link is followed, unlike in StatOf.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new one and yields the one to
  // restore. The mask belongs to the whole process, so one left behind would change the files of
  // later tests.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

// Each test gets a new fixture, so it begins with its own folder, no faults set and no channel
// open.
class FileChannelsTest : public ::testing::Test {
 protected:
  // The order of these members is needed: `channels` is built from the other two, and members are
  // destroyed in reverse, so it goes while the folder and the file system still exist. A fault set
  // on `files` later in a test reaches the calls `channels` makes.
  TempDir dir;
  FaultyFileSystem files;
  FileChannels channels{files, dir.Path()};

  // Takes channel 1, which must be closed beforehand. An error from any of the three steps passes
  // on to the caller.
  void Save(const std::string& bytes, const std::string& name = kForm) {
    channels.OpenForWriting(name, 1);
    channels.Write(1, bytes);
    channels.CloseAll();
  }
};

// The last line has no CR LF and still counts as a line. The 600-byte line is longer than a
// 512-byte block, so it also shows that a line is not cut at a block's end.
TEST_F(FileChannelsTest, ReadsLinesUntilTheEnd) {
  Put(dir / kForm, "one\r\n" + std::string(600, 'x') + "\r\nlast");
  channels.OpenForReading(kForm, 1);
  std::vector<std::string> lines;
  while (!channels.EndOfData(1)) lines.push_back(channels.ReadLine(1));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", std::string(600, 'x'), "last"}));
  // Reading past the last line must raise instead of returning an empty line, which a caller could
  // not tell from a blank line in the form.
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), err::InputPastEnd);
  channels.CloseAll();
}

TEST_F(FileChannelsTest, StoresFullBlocksAndTheRestAtTheClose) {
  const std::string bytes(1100, 'a');
  channels.OpenForWriting(kForm, 1);
  // One byte short of a block of 512, so the bytes stay in memory and no write call is made.
  channels.Write(1, bytes.substr(0, 511));
  EXPECT_TRUE(files.WriteSizes().empty());
  // The other 589 bytes make 1100 in all: two full blocks go out at once, and 1100 - 1024 = 76
  // bytes wait for the close.
  channels.Write(1, bytes.substr(511));
  EXPECT_EQ(files.WriteSizes(), (std::vector<std::size_t>{512, 512}));
  channels.CloseAll();
  EXPECT_EQ(files.WriteSizes(), (std::vector<std::size_t>{512, 512, 76}));
  EXPECT_EQ(Get(dir / kForm), bytes);
  // The form is the only name left, so the file that took the new bytes has not stayed behind
  // under a name of its own.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{kForm});
}

// The new form has 5 bytes and the old one 2000. Laid over the old bytes without cutting the file,
// it would leave 1995 of them behind.
TEST_F(FileChannelsTest, ReplacesALongerFileWhole) {
  Put(dir / kForm, std::string(2000, 'o'));
  Save("new\r\n");
  EXPECT_EQ(Get(dir / kForm), "new\r\n");
}

// Destroying the channels without CloseAll must drop the save. The 700 bytes are more than one
// block, so part of the new form has already been stored by then, and the old file has to be
// untouched all the same. The inner braces end the object's life before the checks.
TEST_F(FileChannelsTest, NothingOpenForWritingIsSavedWithoutTheClose) {
  Put(dir / kForm, "old");
  {
    FileChannels unfinished(files, dir.Path());
    unfinished.OpenForWriting(kForm, 1);
    unfinished.Write(1, std::string(700, 'n'));
  }
  EXPECT_EQ(Get(dir / kForm), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{kForm});
}

// A step of the column tests: bytes to write, or a column to advance to.
using Step = std::variant<std::string, int>;

// Columns count from 1, and advancing to column n pads with spaces until the next byte would land
// in n. After "ab" the next column is 3, so advancing to 5 adds two spaces and advancing to 3 adds
// none. When the column is already passed, a new line comes first: after "abcdef" the next column
// is 7, so advancing to 3 writes CR LF and two spaces.
TEST_F(FileChannelsTest, AdvancesToColumnsByTheWrittenBytes) {
  struct Case {
    std::vector<Step> steps;
    std::string bytes;
  };
  // Which bytes move the column is the subtle part. Tab, 1 and 27 do not, so three of them still
  // leave column 1, and advancing to 3 adds two spaces. Bytes from 128 up count like letters. CR
  // goes back to column 1, but LF alone does not: after "abc" and LF the next column is still 4,
  // so advancing to 6 adds two spaces.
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
  // The cases share one channel and one file, so each also relies on the open to start again at
  // column 1 and on the close to replace the previous case's bytes.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    channels.OpenForWriting(kForm, 1);
    for (const Step& step : cases[i].steps) {
      // get_if gives null when the step holds the int, which is then a column.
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

// A second name for the form: the save then rewrites the file in place.
void SecondName(const TempDir& d) { ASSERT_EQ(link((d / kForm).c_str(), (d / "second").c_str()), 0); }

// Whatever step fails, the old bytes, the mode and the list of names must be as before, and the
// channel must be usable again. The save writes 1100 bytes in blocks of 512, 512 and 76, which is
// why a fault on the 3rd write strikes the last block.
TEST_F(FileChannelsTest, FailedSaveLeavesTheOldFile) {
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&, const TempDir&)> arrange;
    int number;
    bool unnamedOnly = false;  // a step only a replacement without a name takes
  };
  const Case cases[] = {
      {"disk full on the 2nd block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, ENOSPC, 2); }, err::DiskFull},
      {"short 1st block", [](auto& f, auto&) { f.ShortWrite(1, 100); }, err::DiskFull},
      {"disk full on the last block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, ENOSPC, 3); }, err::DiskFull},
      {"quota on the 1st block", [](auto& f, auto&) { f.Fail(FileCall::kWrite, EDQUOT); }, err::DiskFull},
      {"sync fails", [](auto& f, auto&) { f.Fail(FileCall::kSync, EIO); }, err::DeviceIoError},
      {"close fails", [](auto& f, auto&) { f.Fail(FileCall::kClose, EIO, 1, ".tmp"); }, err::DeviceIoError},
      {"no name for the replacement", [](auto& f, auto&) { f.Fail(FileCall::kLink, EIO); }, err::DeviceIoError, true},
      {"rename refused", [](auto& f, auto&) { f.Fail(FileCall::kRename, EACCES); }, err::PathFileAccessError},
      {"rename on read-only disk", [](auto& f, auto&) { f.Fail(FileCall::kRename, EROFS); }, err::PermissionDenied},
      // The 1st open is the old file's, the 2nd the replacement's.
      {"directory full", [](auto& f, auto&) { f.Fail(FileCall::kOpen, ENOSPC, 2); }, err::TooManyFiles},
      {"no free handle", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EMFILE, 2); }, err::TooManyFiles},
      {"target busy", [](auto& f, auto&) { f.Fail(FileCall::kOpen, ETXTBSY, 1, "/" + kForm); }, err::PermissionDenied},
      {"target not ours", [](auto& f, auto&) { f.Fail(FileCall::kOpen, EACCES, 1, "/" + kForm); },
       err::PathFileAccessError},
      {"permission bits not set", [](auto& f, auto&) { f.Fail(FileCall::kSetPermissions, EPERM); },
       err::PathFileAccessError},
      {"target without write bits", [](auto&, auto& d) { ASSERT_EQ(chmod((d / kForm).c_str(), 0444), 0); },
       err::PathFileAccessError},
      // Rewritten in place: a full disk is found out before the first old byte changes.
      {"in place: no room to reserve",
       [](auto& f, auto& d) {
         // The second name sends the save down the path that rewrites the file in place, where
         // there is no replacement file to throw away. A lack of room must therefore show before
         // any old byte is overwritten.
         SecondName(d);
         f.Fail(FileCall::kReserve, ENOSPC);
       },
       err::DiskFull},
      {"in place: no reservations here, disk full past the old end",
       [](auto& f, auto& d) {
         // When the file system cannot reserve room, the save has to find out by writing. The
         // fault hits its first positioned write, and the old bytes must survive that too.
         SecondName(d);
         f.Fail(FileCall::kReserve, EOPNOTSUPP);
         f.Fail(FileCall::kWriteAt, ENOSPC);
       },
       err::DiskFull},
  };
  // 1010 bytes, so the new form of 1100 is 90 bytes longer and a save in place has to make the
  // file grow.
  const std::string old = "old form\r\n" + std::string(1000, 'o');
  // Runs the table twice, because a replacement can be a file without a name that is linked in at
  // the close, or, where the system has no such files, one that has a name from the start. The two
  // leave different things to clean up after a failure.
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      if (c.unnamedOnly && !unnamed) continue;
      SCOPED_TRACE(std::string(c.name) + (unnamed ? "" : ", no unnamed files"));
      // A new folder, fault list and set of channels for each case, since some cases add a second
      // name or change the mode, and a fault left over would strike the next save.
      TempDir here;
      FaultyFileSystem faulty;
      if (!unnamed) faulty.WithoutUnnamedFiles();
      FileChannels save(faulty, here.Path());
      Put(here / kForm, old, 0640);
      // Comes after Put, because some cases link or chmod the form and need it to exist.
      c.arrange(faulty, here);
      // Mode and names are taken after the arranging, which may itself change them: one case makes
      // the form 0444, others add "second". Comparing with the 0640 given to Put would fail there.
      const mode_t mode = ModeOf(here / kForm);
      const std::vector<std::string> names = here.Names();
      // The three calls stand in one lambda because the step that raises differs: a refused open
      // fails at the first, a full 2nd block during the write, a failed rename at the close.
      EXPECT_EQ(ErrorOf([&] {
                  save.OpenForWriting(kForm, 1);
                  save.Write(1, std::string(1100, 'n'));
                  save.CloseAll();
                }),
                c.number);
      EXPECT_EQ(Get(here / kForm), old);
      EXPECT_EQ(ModeOf(here / kForm), mode);
      EXPECT_EQ(here.Names(), names);
      // The failed channel is closed: it can be opened again.
      faulty.ClearFaults();
      // This CloseAll must raise nothing: an error already reported may not come back, and the
      // unfinished save may not be tried again.
      EXPECT_EQ(ErrorOf([&] {
                  save.CloseAll();
                  save.OpenForReading(kForm, 1);
                  save.CloseAll();
                }),
                0);
    }
  }
}

using testing::Identity;
using testing::Nobody;

// Runs `save` as `who` in a child process: permissions do not bind the
// superuser the tests may run as. The error number the save raised.
int SaveAs(const Identity& who, const std::function<void()>& save) {
  // No child is needed when the process already runs as that user, which is also how the cases
  // work for a tester without superuser rights.
  if (who.uid == geteuid()) return ErrorOf(save);
  const pid_t child = fork();
  if (child == 0) {
    // The order is needed: once setuid has given up the superuser, the process may no longer
    // change its groups. Keeping the old supplementary groups could give the saver access that the
    // case means to deny. Status 250 reports that the change of user failed.
    if (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0) _exit(250);
    // _exit ends the child without running destructors or exit handlers. The child has a copy of
    // the test's TempDir, and unwinding it there would act on the folder that the parent still has
    // to inspect. An exit status carries 8 bits, so the error number has to be below 256.
    _exit(ErrorOf(save));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // -1 stands for a failed fork or wait and for a child ended by a signal. An exit status lies
  // between 0 and 255, so it cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves "new form" in `folder`, through the real files, as `who`: the error number.
int SaveNewFormAs(const Identity& who, const std::string& folder) {
  // The file system and the channels are made inside the lambda, so they are created after the
  // change of user and every file call is made with the rights of `who`. What the lambda changes
  // in memory is lost with the child; only the number and the files on disk reach the test.
  return SaveAs(who, [&] {
    PosixFileSystem real;
    FileChannels save(real, folder);
    save.OpenForWriting(kForm, 1);
    save.Write(1, "new form");
    save.CloseAll();
  });
}

// lstat describes the name itself and does not follow a link. The return type needs the word
// struct because the function stat hides the type of the same name. On failure the test is marked
// failed and a zeroed struct comes back.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Where renaming the new form over the old would lose the old file's owner,
// or is not allowed, the old file is rewritten in place.
TEST_F(FileChannelsTest, SaveKeepsTheOwnerAndTheFileWhereItMayNotReplaceIt) {
  struct Case {
    const char* name;
    bool bySuperuser;   // else by an unprivileged user
    bool folderOthers;  // the folder belongs to the other user, not the saver
    mode_t folderMode;
    bool fileOthers;
    mode_t fileMode;
    bool inPlace;  // the same file afterwards
  };
  // In the first case no file can be created in the folder, and in the second a replacement would
  // belong to the saver, so both rewrite in place. The superuser can give a new file to the old
  // owner, so the third is replaced. The fourth may be replaced too, as its owner stays the same.
  const Case cases[] = {
      {"read-only folder, writable file", false, false, 0555, false, 0644, true},
      {"another's writable file, whose owner the saver cannot give", false, false, 0755, true, 0666, true},
      {"another's file, saved by the superuser", true, false, 0755, true, 0640, false},
      {"a file its user may write but not read", false, false, 0755, false, 0200, false},
  };
  const bool root = geteuid() == 0;
  const Identity self{geteuid(), getegid()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the superuser only the cases where both folder and file belong to the tester can be
    // set up; the others are reported and passed over.
    if ((c.fileOthers || c.folderOthers || c.bySuperuser) && !root) {
      std::cout << "[  SKIPPED ] " << c.name << ": needs the superuser to make another user's files\n";
      continue;
    }
    // A run as the superuser still saves as an unprivileged user unless the case says otherwise,
    // since permission bits such as 0555 on the folder would not stop the superuser.
    const Identity saver = !root ? self : c.bySuperuser ? Identity{0, 0} : Nobody();
    const Identity other = c.bySuperuser ? Nobody() : Identity{0, 0};
    TempDir here;
    const Identity folder = c.folderOthers ? other : saver;
    const Identity file = c.fileOthers ? other : saver;
    Put(here / kForm, "old form", c.fileMode);
    // Owners and the folder's mode are set only after the file is there: a folder already at 0555
    // would refuse a new file from an ordinary user.
    ASSERT_EQ(chown((here / kForm).c_str(), file.uid, file.gid), 0);
    ASSERT_EQ(chown(here.Path().c_str(), folder.uid, folder.gid), 0);
    ASSERT_EQ(chmod(here.Path().c_str(), c.folderMode), 0);
    const struct stat before = StatOf(here / kForm);

    EXPECT_EQ(SaveNewFormAs(saver, here.Path()), 0);
    const struct stat after = StatOf(here / kForm);
    EXPECT_EQ(Get(here / kForm), "new form");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // The inode number tells the two ways apart. Rewriting keeps it, while a replacement exists
    // beside the old file before the rename and so must have another number.
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    EXPECT_EQ(here.Names(), std::vector<std::string>{kForm});
  }
}

// In a folder that others may write, a form that another user owns is
// refused (75) and left as it was, whoever saves: its owner could read and
// change what the save put there. A form of one's own there with a second
// name is replaced, not rewritten: the other name may be anyone's, and only
// the folder's own name takes the new form.
TEST_F(FileChannelsTest, InAFolderOthersMayWriteOnlyTheUsersOwnFolderNameIsWritten) {
  struct Case {
    const char* name;
    bool bySuperuser;  // else by nobody
    bool folderOthers;
    mode_t folderMode;
    bool fileOthers;
    bool secondName;
    int number;
  };
  // A folder counts as writable by others if its group or everyone may write it, or if another
  // user owns it. That is why the second case is refused although its mode is only 0755, and even
  // for the superuser.
  const Case cases[] = {
      {"by the superuser, another's form, shared sticky folder", true, false, 01777, true, false,
       err::PathFileAccessError},
      {"by the superuser, another's form in the other's folder", true, true, 0755, true, false,
       err::PathFileAccessError},
      {"another's form, shared sticky folder", false, true, 01777, true, false, err::PathFileAccessError},
      {"another's form, folder the group may write", false, false, 0775, true, false, err::PathFileAccessError},
      {"own form with a second name, shared sticky folder", true, false, 01777, false, true, 0},
  };
  // Unlike the test above, this one is skipped whole, because every case gives a file or a folder
  // to a chosen user.
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make another user's files";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Identity saver = c.bySuperuser ? Identity{0, 0} : Nobody();
    const Identity other = c.bySuperuser ? Nobody() : Identity{0, 0};
    TempDir here;
    // Mode 0666 lets anyone write the form, so a refusal can only come from who owns the form and
    // the folder, not from its permission bits.
    Put(here / kForm, "old form", 0666);
    if (c.secondName) {
      // Linked before the chown below. Both names lead to the same inode, so the second one gets
      // the same owner.
      ASSERT_EQ(link((here / kForm).c_str(), (here / "second").c_str()), 0);
    }
    const Identity file = c.fileOthers ? other : saver;
    const Identity folder = c.folderOthers ? other : saver;
    ASSERT_EQ(chown((here / kForm).c_str(), file.uid, file.gid), 0);
    ASSERT_EQ(chown(here.Path().c_str(), folder.uid, folder.gid), 0);
    ASSERT_EQ(chmod(here.Path().c_str(), c.folderMode), 0);
    const struct stat before = StatOf(here / kForm);

    EXPECT_EQ(SaveNewFormAs(saver, here.Path()), c.number);
    const struct stat after = StatOf(here / kForm);
    // The number alone would not show that the file was left alone, so the bytes, the inode and
    // the owner are compared too.
    if (c.number != 0) {
      EXPECT_EQ(Get(here / kForm), "old form");
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
    } else {
      EXPECT_EQ(Get(here / kForm), "new form");
      EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
      EXPECT_EQ(after.st_uid, saver.uid);
      EXPECT_EQ(Get(here / "second"), "old form");
    }
  }
}

// A link that the user made stays: the file it leads to takes the new form.
TEST_F(FileChannelsTest, SaveThroughALinkKeepsTheLink) {
  fs::create_directory(dir / "stick");
  Put(dir / "stick/real.txt", "old form");
  // The link's text is relative, so it has to be resolved from the folder that holds the link; the
  // process's current folder is a different one.
  ASSERT_EQ(symlink("stick/real.txt", (dir / kForm).c_str()), 0);
  Save("new form");
  EXPECT_TRUE(fs::is_symlink(dir / kForm));
  EXPECT_EQ(Get(dir / "stick/real.txt"), "new form");
  // A replacement left beside the link would show up here as a third name.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{kForm, "stick"}));

  // A link to a file not there yet: the file is made where the link leads.
  fs::remove(dir / kForm);
  // The link now leads to nothing. Treating that as a missing form and renaming a new file over
  // the name would destroy the link.
  ASSERT_EQ(symlink("stick/new.txt", (dir / kForm).c_str()), 0);
  Save("new form");
  EXPECT_TRUE(fs::is_symlink(dir / kForm));
  EXPECT_EQ(Get(dir / "stick/new.txt"), "new form");

  // The same rule for hard links: in a private folder the save rewrites the shared file, so
  // "second" shows the new form and the link count stays 2. A rename would leave the old form
  // under "second" and a count of 1.
  Put(dir / "other.txt", "old form");
  ASSERT_EQ(link((dir / "other.txt").c_str(), (dir / "second").c_str()), 0);
  Save("new form", "other.txt");
  EXPECT_EQ(Get(dir / "second"), "new form");
  EXPECT_EQ(StatOf(dir / "other.txt").st_nlink, 2U);
}

// A save leaves no name behind until its close, and a save clears away the
// replacements that killed saves left, but not one that a running save holds.
TEST_F(FileChannelsTest, KilledSavesLeaveNothingForLong) {
  Put(dir / kForm, "old form");
  Put(dir / ".MeriVand.Txt.tmpKilled", "left over");
  Put(dir / ".MeriVand.Txt.tmpInUse1", "being written");
  const int held = open((dir / ".MeriVand.Txt.tmpInUse1").c_str(), O_RDONLY);
  // The lock, not the file's name, marks a replacement as in use. A flock belongs to one opening
  // of the file, so a second opening conflicts with it even within the same process, and the test
  // can play the other save itself.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  channels.OpenForWriting(kForm, 1);
  channels.Write(1, std::string(700, 'n'));
  // The three are the form and the two files put there above. With 700 bytes written, one block is
  // already on disk, so the replacement exists but has no name yet.
  EXPECT_EQ(dir.Names().size(), 3U) << "the replacement has a name before the close";
  channels.CloseAll();
  close(held);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".MeriVand.Txt.tmpInUse1", kForm}));
  EXPECT_EQ(Get(dir / kForm), std::string(700, 'n'));
}

// An error on one channel must not keep the others from being closed and saved: channel 1 fails,
// channel 2 still has to store its file, and the error is raised only after that.
TEST_F(FileChannelsTest, CloseAllClosesEverythingBeforeRaising) {
  Put(dir / "a.txt", "old a");
  Put(dir / "r.txt", "read me\r\n");
  channels.OpenForReading("r.txt", 3);
  channels.OpenForWriting("a.txt", 1);
  channels.OpenForWriting("b.txt", 2);
  channels.Write(1, "new a");
  channels.Write(2, "new b");
  // The fault is tied to a.txt, so it strikes that save whatever the order in which the channels
  // are closed.
  files.Fail(FileCall::kRename, EACCES, 1, "a.txt");
  EXPECT_EQ(ErrorOf([&] { channels.CloseAll(); }), err::PathFileAccessError);
  EXPECT_EQ(Get(dir / "a.txt"), "old a");
  EXPECT_EQ(Get(dir / "b.txt"), "new b");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "b.txt", "r.txt"}));
  EXPECT_EQ(files.OpenDescriptors(), 0U) << "a descriptor was left open";
  // Opening each number again proves that all three were freed, including the one whose save
  // failed.
  for (const int channel : {1, 2, 3}) EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("r.txt", channel); }), 0);
}

TEST_F(FileChannelsTest, SaveKeepsThePermissionBits) {
  // With this mask a file created as 0666 comes out as 0640 and one created as 0751 as 0750, so
  // the old mode survives only if the save sets it explicitly. 0600 tests the other direction: the
  // default for new files would widen it to 0640.
  const ScopedUmask mask(027);
  for (const mode_t mode : {mode_t{0666}, mode_t{0600}, mode_t{0751}}) {
    SCOPED_TRACE(mode);
    Put(dir / kForm, "old", mode);
    Save("new");
    EXPECT_EQ(ModeOf(dir / kForm), mode);
  }
  Save("fresh", "new.txt");
  // There is no old file to copy the mode from, so the mask applies: 0666 without 027 is 0640.
  EXPECT_EQ(ModeOf(dir / "new.txt"), 0640U);
}

TEST_F(FileChannelsTest, FindsTheNameIgnoringCase) {
  struct Case {
    std::vector<std::string> present;
    std::string chosen;  // empty: none, the name as given
  };
  // An exact spelling wins over the others. Without one, the capitals are expected even when the
  // lowercase name is there as well. The last case holds near misses: the whole name must match,
  // not its beginning or its end.
  const std::vector<Case> cases = {
      {{"MERIVAND.TXT"}, "MERIVAND.TXT"},
      {{"merivand.txt", "MERIVAND.TXT"}, "MERIVAND.TXT"},
      {{"merivand.txt", "MERIVAND.TXT", kForm}, kForm},
      {{"MeriVand.Txt.bak", "xMERIVAND.TXT", "MERIVAND.TX"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present.front() + " and others, expecting \"" + c.chosen + "\"");
    TempDir here;
    FileChannels named(files, here.Path());
    // Each file holds its own name, so the first line read tells which file was opened.
    for (const std::string& name : c.present) Put(here / name, name + "\r\n");

    EXPECT_EQ(named.PlainFileExists(kForm), !c.chosen.empty()) << "the question agrees with the open";
    const int opened = ErrorOf([&] { named.OpenForReading(kForm, 1); });
    if (c.chosen.empty()) {
      EXPECT_EQ(opened, err::FileNotFound);
    } else {
      ASSERT_EQ(opened, 0);
      EXPECT_EQ(named.ReadLine(1), c.chosen);
    }
    named.CloseAll();

    // The save must find the same file as the read did and keep that file's spelling. Creating
    // kForm beside "MERIVAND.TXT" would leave two forms that differ only in case.
    named.OpenForWriting(kForm, 1);
    named.Write(1, "saved");
    named.CloseAll();
    std::vector<std::string> expected = c.present;
    if (c.chosen.empty()) expected.push_back(kForm);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(here.Names(), expected);
    const std::string& saved = c.chosen.empty() ? kForm : c.chosen;
    for (const std::string& name : expected) EXPECT_EQ(Get(here / name), name == saved ? "saved" : name + "\r\n");
  }
}

// Runs `use` with a current folder that has been removed, then goes back.
void InRemovedFolder(const TempDir& d, const std::function<void()>& use) {
  // Taken first, because the current folder can no longer be asked for once it has been removed.
  const fs::path back = fs::current_path();
  fs::create_directory(d / "gone");
  fs::current_path(d / "gone");
  fs::remove(d / "gone");
  // A destructor does the going back because `use` is expected to throw here; a plain call after
  // it would be skipped, and later tests would run in a folder that is gone.
  struct Back {
    const fs::path& to;
    ~Back() { fs::current_path(to); }
  } restore{back};
  use();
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
  // Each case may use the channels it is given or build its own over another folder with the same
  // faulty file system. All but the last step are meant to succeed, and the number is that of the
  // first error raised.
  const Case cases[] = {
      {"read a missing file", [](F c, Faulty, D) { c.OpenForReading(kForm, 1); }, err::FileNotFound},
      {"read in a missing directory", [](F, Faulty f, D d) { FileChannels(f, d / "gone").OpenForReading(kForm, 1); },
       err::PathNotFound},
      {"write in a missing directory", [](F, Faulty f, D d) { FileChannels(f, d / "gone").OpenForWriting(kForm, 1); },
       err::PathNotFound},
      {"read under a plain file",
       [](F, Faulty f, D d) {
         // The folder given to the channels is a plain file. That is a fault of the path, so the
         // number differs from that of a form missing in a proper folder.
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
         // The name exists but is not a plain file, so the answer is an access error and not "file
         // not found".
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
      {"write in a removed current folder",
       [](F, Faulty f, D d) { InRemovedFolder(d, [&] { FileChannels(f, ".").OpenForWriting(kForm, 1); }); },
       err::PathNotFound},
      {"read in a removed current folder",
       [](F, Faulty f, D d) { InRemovedFolder(d, [&] { FileChannels(f, ".").OpenForReading(kForm, 1); }); },
       err::PathNotFound},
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
         // ENOMEM has no number of its own and takes the fall-back for opening to read.
         f.Fail(FileCall::kOpen, ENOMEM);
         c.OpenForReading(kForm, 1);
       },
       err::FileNotFound},
      {"reading a block fails",
       [](F c, Faulty f, D d) {
         Put(d / kForm, "x");
         c.OpenForReading(kForm, 1);
         // Set after the open, so the failure belongs to ReadLine: the open has succeeded and the
         // error comes from fetching the data.
         f.Fail(FileCall::kRead, EIO);
         c.ReadLine(1);
       },
       err::DeviceIoError},
      {"channel 0", [](F c, Faulty, D) { c.OpenForWriting(kForm, 0); }, err::IllegalFunctionCall},
      {"channel 256", [](F c, Faulty, D) { c.OpenForWriting(kForm, 256); }, err::IllegalFunctionCall},
      {"channel already open",
       [](F c, Faulty, D) {
         c.OpenForWriting(kForm, 255);
         c.OpenForWriting("other", 255);
       },
       err::IllegalFunctionCall},
      {"read a closed channel", [](F c, Faulty, D) { c.ReadLine(1); }, err::IllegalFunctionCall},
      {"write a reading channel",
       [](F c, Faulty, D d) {
         Put(d / kForm, "x");
         // The open fixes a channel's direction; writing to one opened for reading is a wrong
         // call, not a file error.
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
    // Declared after the folder and the file system, so it is destroyed before them. Several cases
    // leave a channel open, and its destruction ends that save without storing it.
    FileChannels open(faulty, here.Path());
    EXPECT_EQ(ErrorOf([&] { c.run(open, faulty, here); }), c.number);
  }
}

// The error of a file names what was done, to which file, and why.
TEST_F(FileChannelsTest, ErrorsSayTheirCause) {
  // Gives the error's text, or a marker when nothing was raised, so that a missing error shows up
  // as a plain mismatch. Exceptions of other types pass through and fail the test.
  const auto causeOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const RunTimeError& error) {
      return error.cause;
    }
    return std::string("<no error>");
  };
  // Permission bits do not stop the superuser, so when the tests run as one, this refusal must
  // come from looking at the mode and not from a failed open.
  Put(dir / "read-only", "x", 0444);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(causeOf([&] { channels.OpenForReading(kForm, 1); }),
            "read: " + (dir / kForm) + ": no such file or directory");
  EXPECT_EQ(causeOf([&] { channels.OpenForWriting("read-only", 1); }),
            "save: " + (dir / "read-only") + ": read-only file");
  EXPECT_EQ(causeOf([&] { channels.OpenForWriting("folder", 1); }), "save: " + (dir / "folder") + ": not a plain file");
  files.Fail(FileCall::kWrite, ENOSPC);
  EXPECT_EQ(causeOf([&] { Save("new"); }), "save: " + (dir / kForm) + ": no space left on device");
  // Here the write takes 1 of the 3 bytes and reports no errno, so there is no system message to
  // quote and the text differs from the one for ENOSPC.
  files.ShortWrite(1, 1);
  EXPECT_EQ(causeOf([&] { Save("new"); }), "save: " + (dir / kForm) + ": the disk is full");
}

// A symbolic link in a folder others may write leads the save only when the
// user running the program made it; elsewhere every link is followed.
TEST_F(FileChannelsTest, FollowsOnlyItsOwnLinksWhereOthersMayWrite) {
  struct Case {
    const char* name;
    mode_t folderMode;
    bool linkOfOthers;
    bool folderOfOthers;
    int number;
  };
  // The second to last case has a private owner and a group that may write; the last has mode 0755
  // but belongs to another user. Either is enough to make a link of someone else's untrusted,
  // while in one's own 0755 folder the same link is followed.
  const Case cases[] = {
      {"own link, shared sticky folder", 01777, false, false, 0},
      {"own link, private folder", 0700, false, false, 0},
      {"another's link, private folder of one's own", 0755, true, false, 0},
      {"another's link, shared sticky folder", 01777, true, false, err::PathFileAccessError},
      {"another's link, folder the group may write", 0775, true, false, err::PathFileAccessError},
      {"another's link, another's folder", 0755, true, true, err::PathFileAccessError},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make another user's links";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    fs::create_directory(here / "shared");
    const std::string shared = here / "shared";
    Put(here / "victim", "victim's own");
    // The target lies outside the shared folder, so a save that follows the link changes a file
    // there.
    ASSERT_EQ(symlink((here / "victim").c_str(), (shared + "/" + kForm).c_str()), 0);
    const Identity nobody = Nobody();
    if (c.linkOfOthers) {
      // lchown changes the owner of the link itself; chown would follow it and give away the
      // victim instead.
      ASSERT_EQ(lchown((shared + "/" + kForm).c_str(), nobody.uid, nobody.gid), 0);
    }
    if (c.folderOfOthers) {
      ASSERT_EQ(chown(shared.c_str(), nobody.uid, nobody.gid), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    // Each save here is made by the superuser, who may write the victim whatever the modes say, so
    // a refusal rests on the link's owner and the folder alone.
    PosixFileSystem real;
    FileChannels save(real, shared);
    EXPECT_EQ(ErrorOf([&] {
                save.OpenForWriting(kForm, 1);
                save.Write(1, "new form");
                save.CloseAll();
              }),
              c.number);
    // A refused save must leave the target as it was; an accepted one writes through to it.
    EXPECT_EQ(Get(here / "victim"), c.number == 0 ? "new form" : "victim's own");
    EXPECT_TRUE(fs::is_symlink(shared + "/" + kForm)) << "the link stays";
  }
}

}  // namespace
}  // namespace merivand::testing
