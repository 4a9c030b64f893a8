// A private print scheduler (cupsd) for the tests, in a directory of its own:
// its own configuration, spool, socket and TCP port on 127.0.0.1; the
// installed filters and helpers; one backend, "capture", that keeps each
// job's bytes as JOBS/job-N (complete once the name is there) and what the
// scheduler told it of the job (user, title, options). Every queue's jobs
// land in DIR/queues/NAME/jobs.
//
// Besides the default policy, which lets anyone do anything, there is a
// policy "password" that asks for Basic authentication (any valid user of
// the machine) to print.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace merivand::testing {

class PrintScheduler {
 public:
  // Why no private scheduler can run on this machine (a program or helper
  // of the scheduler not installed), or nullopt.
  static std::optional<std::string> Unavailable();

  // Starts a scheduler in `dir` (made if missing; a short path, for the
  // socket's sake), and stops it with the object. Throws std::runtime_error,
  // with the scheduler's log, when it cannot start or does not answer.
  explicit PrintScheduler(std::string dir);
  // The scheduler that another process started in `dir` and left running
  // (the shared one of the test run): this object does not stop it.
  // Throws when none runs there.
  static PrintScheduler Running(const std::string& dir);
  ~PrintScheduler();
  PrintScheduler(PrintScheduler&& other) noexcept;
  PrintScheduler& operator=(PrintScheduler&&) = delete;
  PrintScheduler(const PrintScheduler&) = delete;
  PrintScheduler& operator=(const PrintScheduler&) = delete;

  // Leaves the scheduler running when the object goes: the test run's setup
  // step starts the shared ones so, and its cleanup step stops them.
  void KeepRunning() { owned_ = false; }

  const std::string& Dir() const { return dir_; }
  // Where clients reach it: the socket, as CUPS_SERVER takes it, and the TCP port.
  const std::string& Socket() const { return socket_; }
  int Port() const { return port_; }
  std::string TcpServer() const { return "127.0.0.1:" + std::to_string(port_); }
  pid_t Pid() const { return pid_; }

  // Adds an enabled queue that accepts jobs, with the PPD when one is given
  // (else raw), not shared; returns its jobs directory.
  std::string AddQueue(const std::string& name, const std::string& ppd = "");
  std::string JobsDir(const std::string& queue) const;
  // The names of the complete jobs that reached the queue's backend (job-N), in order.
  std::vector<std::string> Jobs(const std::string& queue) const;
  // No job of the queue is waiting or printing (false, too, when the scheduler cannot be asked).
  bool QueueEmpty(const std::string& queue) const;

  // What the backend was given with a job: the scheduler's account of it.
  struct JobInfo {
    std::string user;
    std::string title;
    std::string copies;
    // The job's options as one line, e.g. "media=Letter sides=two-sided-long-edge ...".
    std::string options;
  };
  // Throws when the job (a name from Jobs) has not arrived.
  JobInfo Job(const std::string& queue, const std::string& job) const;

  // cupsdisable and cupsenable: a stopped queue takes jobs and keeps them
  // until it is started again.
  void Disable(const std::string& queue) const;
  void Enable(const std::string& queue) const;
  // cupsreject and cupsaccept: a queue that refuses new jobs.
  void Reject(const std::string& queue) const;
  void Accept(const std::string& queue) const;
  // A queue like AddQueue's whose policy asks for Basic authentication (a
  // valid user of the machine and the password) to print. The local socket
  // knows its clients without a password: reach it over TcpServer().
  std::string AddPasswordQueue(const std::string& name, const std::string& ppd = "");

  // lpadmin, lpstat, cupsdisable ... with "-h SOCKET" put after the program's
  // name; throws with the command's output when it fails.
  std::string Admin(std::vector<std::string> argv) const;
  void SetDefault(const std::string& queue) const;

  // The scheduler answers requests.
  bool Answers() const;
  // Ends the scheduler (also when it is stopped) and waits for its end;
  // Start brings it up again on the same socket, port and queues.
  void Stop();
  void Start();
  // SIGSTOP and SIGCONT: a scheduler that takes connections and never answers.
  void Pause() const;
  void Resume() const;

  // The last lines of its log, for a failure's message.
  std::string Log() const;

 private:
  PrintScheduler() = default;
  void Configure();

  std::string dir_;
  std::string socket_;
  int port_ = -1;
  pid_t pid_ = -1;
  // Started by this object (and so stopped with it).
  bool owned_ = false;
  // A child of this process (so waited for), not a scheduler left by another.
  bool child_ = false;
};

// Where the scheduler's helper programs are installed (/usr/lib/cups ...), or
// nullopt.
std::optional<std::string> SchedulerServerBin();

}  // namespace merivand::testing
