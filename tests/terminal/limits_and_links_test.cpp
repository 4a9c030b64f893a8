// What the program refuses to do on a machine that does not let it, or where
// someone else laid a trap: start under limits too tight to run, or save
// through a link that another user planted. The refusals that root would not
// meet are tried as an unprivileged user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/temp_dir.h"
#include "support/users.h"

namespace merivand::terminal {
namespace {

using testing::Nobody;

// setpriv's arguments that make the rest of the command run as nobody.
std::vector<std::string> AsNobody() {
  const testing::Identity nobody = Nobody();
  return {"setpriv", "--reuid=" + std::to_string(nobody.uid), "--regid=" + std::to_string(nobody.gid),
          "--clear-groups"};
}

// setpriv's arguments that make the rest of the command run as a user that
// has no process at all: a limit of one process counts every process of the
// user, and nobody's may be busy in other tests at that moment.
std::vector<std::string> AsAUserWithoutProcesses() {
  const std::string id = std::to_string(2'000'000'000U + static_cast<unsigned>(getpid()) % 100'000U);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

// Too few descriptors, too little memory or stack, no thread to be had: one line on
// standard error names what is missing, exit code 1, and the terminal is
// as it was (not a byte written to it, its modes unchanged).
TEST(StartUp, UnderTightLimitsSaysWhatIsMissingAndLeavesTheTerminalAlone) {
  struct Case {
    const char* name;
    std::string limit;    // a shell's ulimit
    bool oneProcess;      // as another user, allowed one process: root would pass
    std::string message;  // how the line on standard error starts
  };
  const Case cases[] = {
      {"six descriptors", "ulimit -n 6", false, "merivand: too few file descriptors: "},
      {"12 MB of address space", "ulimit -v 12000", false, "merivand: not enough memory"},
      {"a stack of 64 KiB", "ulimit -s 64", false, "merivand: stack too small: 512 KiB are needed, 64 KiB "},
      {"one process for the user", "", true, "merivand: cannot start the keyboard thread: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.limit.starts_with("ulimit -v")) {
      std::cout << "[   NOTE   ] " << c.name << " left out: the address sanitizer's shadow memory needs more\n";
      continue;
    }
#endif
    LaunchOptions options;
    options.through = {"/bin/sh", "-c", "exec 2>stderr.txt; " + (c.limit.empty() ? ":" : c.limit) + "; exec \"$@\"",
                       "sh"};
    if (c.oneProcess) {
      // The leak checker needs a thread of its own at the end, which this
      // limit does not give.
      const char* sanitizer = std::getenv("ASAN_OPTIONS");
      options.env["ASAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
      options.through.insert(options.through.end(), {"prlimit", "--nproc=1"});
      for (const std::string& word : AsAUserWithoutProcesses()) options.through.push_back(word);
    }
    PtyTerminal t(options);
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 1);
    const std::string said = t.ReadFile("stderr.txt").value_or("");
    EXPECT_TRUE(said.starts_with(c.message)) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_EQ(Escaped(t.Output()), "") << "the terminal was written to";
    EXPECT_EQ(ModesDiff(t.InitialTermios(), t.Termios()), "");
  }
}

// Under a file-size limit a write past it fails as on a full disk: the save
// is "Disk full" with the values kept and the old form whole, a print to a
// printer file "Out of paper"; the program goes on, and F9 ends it with 0.
TEST(Limits, AFileSizeLimitIsAFullDiskAndEndsNothing) {
  LaunchOptions options;
  // The form is at least 636 bytes, its framed print more.
  options.through = {"prlimit", "--fsize=600"};
  PtyTerminal t(options);
  const std::string old = std::string(700, 'o') + "\r\n";
  t.WriteFile("MeriVand.Txt", old);
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
  t.Send("Pat");
  for (int i = 0; i < 12; ++i) t.Key("Enter");
  const std::string question = "<<  You Wish To Save This Data    Y / N   >>";
  ASSERT_TRUE(t.WaitForText(22, 26, question, 5)) << t.Dump();
  t.Send("y");
  ASSERT_TRUE(t.WaitForText(22, 8, "Disk full: MeriVand.Txt", 10)) << t.Dump();
  EXPECT_NE(t.Row(23).find("file too large"), std::string::npos) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitForText(22, 26, question, 5)) << "the values are kept\n" << t.Dump();
  EXPECT_EQ(t.ReadFile("MeriVand.Txt"), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(t.Dir())) names.push_back(entry.path().filename());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with(".MeriVand"); }),
            0)
      << "no replacement is left";

  t.Send("n");
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F3");
  ASSERT_TRUE(t.WaitForText(22, 8, "Didn't Find File { MeriVand.Txt }", 10)) << t.Dump();
  EXPECT_NE(t.Row(23).find("file size limit"), std::string::npos) << t.Dump();
  ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
  t.Key("F9");
  const auto end = t.WaitExit(10);
  ASSERT_TRUE(end) << t.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(end->signal, 0);
}

// In a folder everyone may write, a link MeriVand.Txt that another user
// planted is not followed: the save fails with 75 and keeps the values, the
// file the link leads to is untouched; with the link gone, Y saves.
TEST(Save, ALinkAnotherUserPlantedIsNotWrittenThrough) {
  struct Case {
    const char* name;
    bool programAsNobody;  // else as root, the link nobody's
  };
  const Case cases[] = {{"run by root, the link nobody's", false}, {"run by nobody, the link root's", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make another user's links";
    LaunchOptions options;
    if (c.programAsNobody) options.through = AsNobody();
    PtyTerminal t(options);
    const std::string dir = t.Dir();
    const std::string victim = "the file of the user running the program\r\n";
    t.WriteFile("victim", victim);
    ASSERT_EQ(symlink("victim", (dir + "/MeriVand.Txt").c_str()), 0);
    if (c.programAsNobody) {
      ASSERT_EQ(chown((dir + "/victim").c_str(), Nobody().uid, Nobody().gid), 0);
    } else {
      ASSERT_EQ(lchown((dir + "/MeriVand.Txt").c_str(), Nobody().uid, Nobody().gid), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);

    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
    t.Send("Pat");
    for (int i = 0; i < 12; ++i) t.Key("Enter");
    ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
    t.Send("y");
    ASSERT_TRUE(t.WaitForText(22, 8, "Path/File access error: MeriVand.Txt", 10)) << t.Dump();
    EXPECT_NE(t.Row(23).find("a link another user made"), std::string::npos) << t.Dump();
    EXPECT_EQ(t.ReadFile("victim"), victim);

    std::filesystem::remove(dir + "/MeriVand.Txt");
    t.Send(" ");  // ends the message
    ASSERT_TRUE(t.WaitForText(22, 26, "<<  You Wish To Save This Data    Y / N   >>", 5)) << t.Dump();
    t.Send("y");
    ASSERT_TRUE(t.WaitForText(22, 8, "Data Saved In File [ MeriVand.Txt ]", 10)) << t.Dump();
    EXPECT_EQ(t.ReadFile("MeriVand.Txt").value_or("").substr(0, 29), "               Your Name: Pat");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/MeriVand.Txt"));
    EXPECT_EQ(t.ReadFile("victim"), victim);
    t.Key("F9");
    ASSERT_TRUE(t.WaitExit(10)) << t.Dump();
  }
}

// Another user who may write the folder keeps swapping the name MeriVand.Txt
// between the form (a plain file of the user running the program) and a link
// of their own to a file of that user's elsewhere, as fast as the kernel
// lets them, and makes the link again whenever a save replaced it. However the swaps fall, save after save, no save
// writes anywhere but the folder's own MeriVand.Txt: the file elsewhere is never touched. Each save is saved or refused
// (75); the program goes on.
TEST(Save, NoSwapOfTheNameBetweenAFileAndALinkLeadsTheSaveElsewhere) {
  struct Case {
    const char* name;
    bool programAsNobody;  // else as root, the other user nobody
  };
  const Case cases[] = {{"run by root, nobody swapping", false}, {"run by nobody, root swapping", true}};
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
  constexpr int kSaves = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Identity program = c.programAsNobody ? Nobody() : testing::Identity{0, 0};
    const testing::Identity other = c.programAsNobody ? testing::Identity{0, 0} : Nobody();
    LaunchOptions options;
    if (c.programAsNobody) options.through = AsNobody();
    PtyTerminal t(options);
    const std::string dir = t.Dir();
    testing::TempDir elsewhere("victim");
    const std::string victim = elsewhere / "victim";
    const std::string victims = "the file of the user running the program, elsewhere\r\n";
    elsewhere.Write("victim", victims);
    ASSERT_EQ(chown(elsewhere.Path().c_str(), program.uid, program.gid), 0);
    ASSERT_EQ(chown(victim.c_str(), program.uid, program.gid), 0);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    t.WriteFile("MeriVand.Txt", "the old form\r\n");
    ASSERT_EQ(chown((dir + "/MeriVand.Txt").c_str(), program.uid, program.gid), 0);
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/decoy").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/decoy").c_str(), other.uid, other.gid), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);

    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (setgid(other.gid) != 0 || setuid(other.uid) != 0) _exit(1);
      const std::string form = dir + "/MeriVand.Txt";
      const std::string decoy = dir + "/decoy";
      for (;;) {
        renameat2(AT_FDCWD, form.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
        // A save that renamed its form over the link took the link away: a new one.
        struct stat a {};
        struct stat b {};
        if (lstat(form.c_str(), &a) == 0 && lstat(decoy.c_str(), &b) == 0 && !S_ISLNK(a.st_mode) &&
            !S_ISLNK(b.st_mode)) {
          unlink(decoy.c_str());
          if (symlink(victim.c_str(), decoy.c_str()) != 0) _exit(1);
        }
      }
    }
    struct Stop {
      pid_t pid;
      ~Stop() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    } stop{swapper};

    ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
    int saved = 0;
    int refused = 0;
    for (int save = 0; save < kSaves; ++save) {
      ASSERT_TRUE(OpenEntryScreen(t)) << t.Dump();
      t.Send("Pat " + std::to_string(save));
      for (int i = 0; i < 12; ++i) t.Key("Enter");
      const std::string question = "<<  You Wish To Save This Data    Y / N   >>";
      ASSERT_TRUE(t.WaitForText(22, 26, question, 5)) << t.Dump();
      t.Send("y");
      const auto said = [&](std::string_view text) { return t.Text(22, 8, static_cast<int>(text.size())) == text; };
      ASSERT_TRUE(t.WaitFor([&] { return said("Data Saved In File") || said("Path/File access error"); }, 10))
          << t.Dump();
      if (said("Data Saved In File")) {
        ++saved;
        t.Send(" ");  // ends the message; the main screen comes back
      } else {
        ++refused;
        t.Send(" ");
        ASSERT_TRUE(t.WaitForText(22, 26, question, 5)) << t.Dump();
        t.Send("n");
      }
      ASSERT_TRUE(WaitForMainScreen(t)) << t.Dump();
      ASSERT_EQ(testing::ReadWholeFile(victim), victims) << "after save " << save;
    }
    std::cout << "[   NOTE   ] " << c.name << ": " << saved << " saved, " << refused << " refused\n";
    t.Key("F9");
    const auto end = t.WaitExit(10);
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_EQ(end->code, 0);
    EXPECT_EQ(testing::ReadWholeFile(victim), victims);
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"victim"});
  }
}

}  // namespace
}  // namespace merivand::terminal
