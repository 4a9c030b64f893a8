/*
 * Runs a private CUPS scheduler with its configuration, spool and logs under one directory, and
 * queues that keep each job in a file. The constructor writes the configuration, starts cupsd and
 * returns once it answers; Running attaches to one started earlier, by way of the pid and port
 * files. Queue changes go through Admin, which throws with the log when a command fails. A printed
 * job ends in the capture backend script, whose files Jobs and Job read back.
 */
#include "support/print_scheduler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/processes.h"
#include "support/pty_child.h"

namespace merivand::testing {

namespace {

namespace fs = std::filesystem;

constexpr auto kStartBound = std::chrono::seconds(20);
constexpr auto kStopBound = std::chrono::seconds(10);

// The mode is set after the file is written, so the umask has no say in it.
void WriteText(const std::string& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  fs::permissions(path, mode);
}

// A file that cannot be opened reads as empty text; Running and Log count on that.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives the last `lines` lines of a text that ends with a line feed. The loop makes one extra pass
// because its first find is that final line feed: for "a\nb\nc\n" and 2 it finds 5, 3 and 1 and
// returns "b\nc\n". A shorter text comes back whole.
std::string Tail(const std::string& text, int lines) {
  if (text.empty()) return text;
  std::size_t at = text.size();
  for (int i = 0; i <= lines && at > 0; ++i) {
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) return text;
  }
  return text.substr(at + 1);
}

// A process that is gone, or ended and waiting to be reaped by whoever its
// parent is now.
bool Gone(pid_t pid) {
  const char state = ProcessState(pid);
  return state == '?' || state == 'Z' || state == 'X';
}

std::optional<std::string> ToolPath(const std::string& name) {
  // A fixed list rather than PATH, which for an ordinary user often lacks the sbin directories.
  // The first match wins.
  for (const char* dir : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SchedulerServerBin() {
  for (const char* dir : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/lib64/cups"}) {
    if (::access((std::string(dir) + "/daemon/cups-exec").c_str(), X_OK) == 0) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> PrintScheduler::Unavailable() {
  for (const char* tool :
       {"cupsd", "lp", "lpadmin", "lpstat", "lpoptions", "cupsenable", "cupsdisable", "cupsaccept", "cupsreject"}) {
    if (!ToolPath(tool)) return std::string(tool) + " is not installed";
  }
  if (!SchedulerServerBin()) return "the scheduler's helper programs (cups-exec) are not installed";
  return std::nullopt;
}

PrintScheduler::PrintScheduler(std::string dir) : dir_(std::move(dir)), owned_(true) {
  // Socket and port come first because Configure writes both into cupsd.conf, which Start hands to
  // cupsd. The socket's path must fit a Unix socket address, 108 bytes on Linux, so dir has to be
  // short.
  socket_ = dir_ + "/spooler.sock";
  port_ = FreeTcpPort();
  Configure();
  Start();
}

PrintScheduler PrintScheduler::Running(const std::string& dir) {
  PrintScheduler s;
  s.dir_ = dir;
  s.socket_ = dir + "/spooler.sock";
  const std::string pid = ReadText(dir + "/pid");
  const std::string port = ReadText(dir + "/port");
  if (pid.empty() || port.empty()) throw std::runtime_error("no scheduler was started in " + dir);
  s.pid_ = std::stoi(pid);
  s.port_ = std::stoi(port);
  // The process of that number is the one started there, not a later one.
  const std::string command = ReadText("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline");
  // The command line holds the -c path that Start passed, which tells this scheduler from others.
  if (Gone(s.pid_) || command.find(dir + "/etc/cupsd.conf") == std::string::npos) {
    throw std::runtime_error("the scheduler started in " + dir + " no longer runs");
  }
  return s;
}

PrintScheduler::PrintScheduler(PrintScheduler&& other) noexcept
    : dir_(std::move(other.dir_)),
      socket_(std::move(other.socket_)),
      port_(other.port_),
      pid_(other.pid_),
      owned_(other.owned_),
      child_(other.child_) {
  // The moved-from object gives up process and ownership; otherwise its destructor would stop the
  // scheduler that this one now holds.
  other.pid_ = -1;
  other.owned_ = false;
}

PrintScheduler::~PrintScheduler() {
  if (owned_) Stop();
}

void PrintScheduler::Configure() {
  const std::optional<std::string> serverBin = SchedulerServerBin();
  if (!serverBin) throw std::runtime_error("the scheduler's helper programs are not installed");
  for (const char* sub : {"etc/ppd", "state", "cache", "spool/tmp", "log", "bin/backend", "queues"}) {
    fs::create_directories(dir_ + "/" + sub);
  }
  // The filters run as the scheduler's unprivileged user: they must reach the spool.
  fs::permissions(dir_, fs::perms(0755));
  std::error_code notOurs;
  // Adds only the right to pass through the parent directory. A parent owned by another user
  // refuses the change, and that error is dropped.
  fs::permissions(fs::path(dir_).parent_path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add,
                  notOurs);
  // backend is not in this list: bin/backend stays a real directory, which holds the capture
  // script.
  for (const char* sub : {"filter", "cgi-bin", "daemon", "monitor", "notifier", "driver"}) {
    const std::string target = *serverBin + "/" + sub;
    const std::string link = dir_ + "/bin/" + sub;
    std::error_code ignored;
    // A link left by an earlier run is kept, as making it again would throw.
    if (fs::exists(target) && !fs::is_symlink(link, ignored)) fs::create_directory_symlink(target, link);
  }
  WriteText(dir_ + "/etc/cups-files.conf",
            "ServerRoot " + dir_ + "/etc\nStateDir " + dir_ + "/state\nCacheDir " + dir_ + "/cache\nRequestRoot " +
                dir_ + "/spool\nTempDir " + dir_ + "/spool/tmp\nServerBin " + dir_ + "/bin\nErrorLog " + dir_ +
                "/log/error_log\nAccessLog " + dir_ + "/log/access_log\nPageLog " + dir_ + "/log/page_log\nPrintcap " +
                dir_ + "/etc/printcap\n" + "FileDevice No\n");
  // The socket serves this class's own commands, TCP the clients that connect by port. The default
  // policy asks for no login; the password policy asks for one when a job is created or sent, and
  // AddPasswordQueue picks it by name.
  WriteText(dir_ + "/etc/cupsd.conf", "Listen " + socket_ + "\nListen " + TcpServer() +
                                          "\n"
                                          "Browsing Off\n"
                                          "WebInterface No\n"
                                          "LogLevel info\n"
                                          // Basic over plain TCP: the test is about the password, not TLS.
                                          "DefaultEncryption IfRequested\n"
                                          "<Location />\n"
                                          "  Order deny,allow\n"
                                          "</Location>\n"
                                          "<Policy default>\n"
                                          "  <Limit All>\n"
                                          "    Order deny,allow\n"
                                          "  </Limit>\n"
                                          "</Policy>\n"
                                          "<Policy password>\n"
                                          "  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document "
                                          "Send-URI>\n"
                                          "    AuthType Basic\n"
                                          "    Require valid-user\n"
                                          "    Order deny,allow\n"
                                          "  </Limit>\n"
                                          "  <Limit All>\n"
                                          "    Order deny,allow\n"
                                          "  </Limit>\n"
                                          "</Policy>\n");
  // Mode 0700: the scheduler runs it as its own user, not as the unprivileged
  // one, so that it may write into the test's directories.
  WriteText(dir_ + "/bin/backend/capture",
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then\n"
            "  echo 'direct capture \"Unknown\" \"Keeps each job in a file\"'\n"
            "  exit 0\n"
            "fi\n"
            "jobs=${DEVICE_URI#capture:}\n"
            "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi >\"$jobs/.job-$1\" || exit 1\n"
            "printf 'user=%s\\ntitle=%s\\ncopies=%s\\noptions=%s\\n' \"$2\" \"$3\" \"$4\" \"$5\" "
            ">\"$jobs/info-$1\" || exit 1\n"
            "mv \"$jobs/.job-$1\" \"$jobs/job-$1\"\n",
            fs::perms(0700));
  WriteText(dir_ + "/port", std::to_string(port_) + "\n");
}

void PrintScheduler::Start() {
  // The same object may start again after Stop, which keeps the configuration and sets pid_ to -1.
  if (pid_ > 0 && !Gone(pid_)) throw std::logic_error("the scheduler in " + dir_ + " already runs");
  std::string conf = dir_ + "/etc/cupsd.conf";
  std::string files = dir_ + "/etc/cups-files.conf";
  std::string program = ToolPath("cupsd").value_or("cupsd");
  // -f keeps cupsd in the foreground, so the process spawned is the scheduler itself and pid_
  // stays right.
  std::vector<std::string> argText{program, "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  argv.reserve(argText.size() + 1);
  // argv points into the strings of argText, which must stay unchanged until posix_spawn returns.
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string output = dir_ + "/log/stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would be inherited, and cupsd has to react to the SIGTERM that
  // Stop sends.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A session of its own: it outlives a test run's setup step, and no
  // terminal's signals reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn reports failure by returning the error number, not through errno.
  if (spawned != 0) throw std::runtime_error("cannot start cupsd: " + std::string(std::strerror(spawned)));
  child_ = true;
  WriteText(dir_ + "/pid", std::to_string(pid_) + "\n");

  const auto deadline = SteadyClock::now() + kStartBound;
  while (SteadyClock::now() < deadline) {
    if (Answers()) return;
    int status = 0;
    // Reaps a cupsd that ended early, say over its configuration. pid_ is cleared because the
    // system may give the number to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the scheduler in " + dir_ + " ended at its start\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The log is read before the shutdown adds its own lines. Stop has to be called here: when the
  // constructor throws, the destructor does not run, and cupsd would live on.
  const std::string log = Log();
  Stop();
  throw std::runtime_error("the scheduler in " + dir_ + " does not answer\n" + log);
}

void PrintScheduler::Stop() {
  // kill with 0 or -1 would reach whole groups of processes. SIGCONT goes ahead of SIGTERM because
  // a scheduler halted by Pause acts on SIGTERM only once it continues.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  const auto deadline = SteadyClock::now() + kStopBound;
  bool ended = false;
  while (!ended) {
    if (child_) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      ended = got == pid_ || (got < 0 && errno == ECHILD);
    } else {
      ended = Gone(pid_);
    }
    if (ended) break;
    // A scheduler still running after kStopBound is killed. SIGKILL cannot be caught, so the
    // blocking waitpid can follow.
    if (SteadyClock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      if (child_) ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  std::error_code ignored;
  fs::remove(dir_ + "/pid", ignored);
}

void PrintScheduler::Pause() const {
  // The halted process keeps its sockets open: clients can still connect but get no answer until
  // Resume.
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PrintScheduler::Resume() const {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

bool PrintScheduler::Answers() const {
  // The time limit keeps one stuck call from using up all of Start's waiting time. The comparison
  // needs lpstat's exact English message.
  const CommandResult r = RunCommand({"lpstat", "-h", socket_, "-r"}, {}, std::chrono::seconds(5));
  return r.output == "scheduler is running\n";
}

std::string PrintScheduler::Admin(std::vector<std::string> argv) const {
  // -h goes right after the program's name, so argv must not be empty: "cupsenable q" becomes
  // "cupsenable -h SOCKET q".
  argv.insert(argv.begin() + 1, {"-h", socket_});
  const CommandResult r = RunCommand(argv);
  if (!r.Succeeded()) {
    std::string command;
    for (const std::string& a : argv) command += a + " ";
    throw std::runtime_error(command + "failed: " + r.output + "\n" + Log());
  }
  return r.output;
}

std::string PrintScheduler::AddQueue(const std::string& name, const std::string& ppd) {
  std::string jobs = JobsDir(name);
  fs::create_directories(jobs);
  // The order counts for lpadmin: -E after -p enables the queue and lets it accept jobs, while
  // before -p it asks for encryption. The capture: scheme picks the script in bin/backend, which
  // takes the rest as the directory for its files.
  std::vector<std::string> argv{"lpadmin", "-p", name, "-E", "-v", "capture:" + jobs};
  if (!ppd.empty()) argv.insert(argv.end(), {"-P", ppd});
  argv.insert(argv.end(), {"-o", "printer-is-shared=false"});
  Admin(argv);
  return jobs;
}

std::string PrintScheduler::JobsDir(const std::string& queue) const { return dir_ + "/queues/" + queue + "/jobs"; }

std::vector<std::string> PrintScheduler::Jobs(const std::string& queue) const {
  std::vector<std::pair<long, std::string>> numbered;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(JobsDir(queue), ignored)) {
    const std::string name = entry.path().filename().string();
    // The backend writes .job-N and info-N first and renames to job-N last, so a name matched here
    // is a finished job with its info in place. Sorting by number puts job-9 ahead of job-10.
    if (name.rfind("job-", 0) == 0) numbered.emplace_back(std::stol(name.substr(4)), name);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  names.reserve(numbered.size());
  for (auto& [number, name] : numbered) names.push_back(std::move(name));
  return names;
}

bool PrintScheduler::QueueEmpty(const std::string& queue) const {
  const CommandResult r = RunCommand({"lpstat", "-h", socket_, "-o", queue}, {}, std::chrono::seconds(5));
  // A failed lpstat counts as not empty, so no answer is never taken for a finished queue.
  return r.Succeeded() && r.output.empty();
}

PrintScheduler::JobInfo PrintScheduler::Job(const std::string& queue, const std::string& job) const {
  const std::string number = job.substr(job.find('-') + 1);
  std::ifstream in(JobsDir(queue) + "/info-" + number);
  if (!in) throw std::runtime_error("no job " + job + " in the queue " + queue);
  JobInfo info;
  for (std::string line; std::getline(in, line);) {
    // Splits at the first equals sign, as values can hold more: "options=media=A4" gives the value
    // "media=A4".
    const std::size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (name == "user") info.user = value;
    if (name == "title") info.title = value;
    if (name == "copies") info.copies = value;
    if (name == "options") info.options = value;
  }
  return info;
}

// Disable holds back printing while the queue still takes jobs; Reject turns new jobs away while
// those already queued still print.
void PrintScheduler::Disable(const std::string& queue) const { Admin({"cupsdisable", queue}); }
void PrintScheduler::Enable(const std::string& queue) const { Admin({"cupsenable", queue}); }
void PrintScheduler::Reject(const std::string& queue) const { Admin({"cupsreject", queue}); }
void PrintScheduler::Accept(const std::string& queue) const { Admin({"cupsaccept", queue}); }

std::string PrintScheduler::AddPasswordQueue(const std::string& name, const std::string& ppd) {
  std::string jobs = AddQueue(name, ppd);
  Admin({"lpadmin", "-p", name, "-o", "printer-op-policy=password"});
  return jobs;
}

void PrintScheduler::SetDefault(const std::string& queue) const { Admin({"lpadmin", "-d", queue}); }

std::string PrintScheduler::Log() const {
  // stderr is included because cupsd may fail before it opens its error log.
  return "--- scheduler log (" + dir_ + "):\n" + Tail(ReadText(dir_ + "/log/stderr"), 10) +
         Tail(ReadText(dir_ + "/log/error_log"), 40);
}

}  // namespace merivand::testing
