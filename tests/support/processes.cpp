/*
 * Runs commands to their end and reads facts about processes out of /proc. RunCommand builds the
 * environment with EnvironmentWith, finds the program itself, spawns it with both output streams
 * on one pipe, reads to end of file or a timeout, and then reaps it. The /proc queries go over the
 * numeric directories afresh on each call, so an answer is a snapshot that may be out of date when
 * it is used.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/pty_child.h"

namespace merivand::testing {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fields of /proc/PID/stat after the command name, which may hold spaces.
std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' ends the name, which may hold one itself: "7 (a) b) S 1 ..." gives "S", "1", ...,
  // so field 0 is the state and field 1 the parent. A process that is gone reads as empty text and
  // gives no fields.
  const std::size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::size_t at = close + 1;
  while (at < stat.size()) {
    const std::size_t start = stat.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    // After the last space `end` is npos; substr clips the oversized count to the rest of the
    // text.
    const std::size_t end = stat.find(' ', start);
    fields.push_back(stat.substr(start, end - start));
    at = end == std::string::npos ? stat.size() : end;
  }
  return fields;
}

std::vector<pid_t> Processes() {
  std::vector<pid_t> pids;
  std::error_code ignored;
  // With the error code, a /proc that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds bound) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> changes{
      "LC_ALL=C", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin"};
  // EnvironmentWith applies changes in order, so the caller's entries, coming last, can replace or
  // remove LC_ALL and PATH.
  changes.insert(changes.end(), env.begin(), env.end());
  std::vector<std::string> envText = EnvironmentWith(changes);
  // The pointer arrays below point into argText and envText, so neither may change until the spawn
  // is done.
  std::vector<std::string> argText = argv;
  std::vector<char*> args;
  args.reserve(argText.size() + 1);
  for (std::string& a : argText) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(envText.size() + 1);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the two original ends out of the command; the copies made at 1 and 2 lose
  // the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // The search uses the PATH of the command's own environment.
  std::string file = argText.at(0);
  if (file.find('/') == std::string::npos) {
    for (const std::string& e : envText) {
      if (e.rfind("PATH=", 0) != 0) continue;
      std::size_t at = 5;
      for (;;) {
        // "PATH=/a:/b" gives "/a" from at=5, end=7, then "/b" from at=8 with end npos.
        const std::size_t end = e.find(':', at);
        const std::string candidate = e.substr(at, end - at) + "/" + file;
        if (::access(candidate.c_str(), X_OK) == 0) {
          file = candidate;
          break;
        }
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
  }
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, file.c_str(), &actions, nullptr, args.data(), envp.data());
  // The parent's own write end goes as well: while it is open, the read below could not see end of
  // file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  CommandResult result;
  // posix_spawn returns the error number itself, and result.code keeps its -1.
  if (spawned != 0) {
    ::close(out[0]);
    result.output = "cannot run " + argText[0] + ": " + std::strerror(spawned);
    return result;
  }
  const auto deadline = SteadyClock::now() + bound;
  bool late = false;
  char buffer[4096];
  for (;;) {
    pollfd ready{out[0], POLLIN, 0};
    // Taken anew each round, so an interrupted poll does not restart the bound.
    const int waitMs = MillisUntil(deadline);
    const int polled = ::poll(&ready, 1, waitMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      late = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Needed after the kill too, or the command would stay behind as a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) {
    result.output += "\n(" + argText[0] + " still ran after " + std::to_string(bound.count()) + " ms: killed)";
  } else if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> found;
  for (const pid_t p : Processes()) {
    const std::vector<std::string> fields = StatFields(p);
    // A child that has ended but is not yet reaped still has its stat entry, so it is listed too.
    if (fields.size() > 1 && fields[1] == std::to_string(pid)) found.push_back(p);
  }
  return found;
}

std::vector<pid_t> ProcessesWithCommand(const std::vector<std::string>& argv) {
  std::string wanted;
  // The kernel ends each argument with a NUL, so {"sleep", "9"} must equal "sleep", NUL, "9", NUL.
  for (const std::string& a : argv) wanted += a + '\0';
  std::vector<pid_t> found;
  for (const pid_t p : Processes()) {
    if (ReadWhole("/proc/" + std::to_string(p) + "/cmdline") == wanted) found.push_back(p);
  }
  return found;
}

char ProcessState(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return fields.empty() || fields[0].empty() ? '?' : fields[0][0];
}

int FreeTcpPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // The zeroed port makes bind pick a free one, which getsockname then reads back. The socket is
  // closed before returning, so the port is not reserved: another process can take it before the
  // caller does.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(s);
  if (port < 0) throw std::runtime_error(std::string("no free port: ") + std::strerror(errno));
  return port;
}

}  // namespace merivand::testing
