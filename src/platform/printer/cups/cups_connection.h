// One connection to the print scheduler. Every call of the library on it runs
// on a thread of the connection's own while the caller waits beside it: the
// caller's wait is bounded by a printer deadline and, on the program's flow,
// keeps the clock going and gives way to the quit key. The scheduler's
// questions for a password are answered by the program's own prompt, on the
// caller's thread, never by the library's.
#pragma once

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer/cups/cups_library.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

// Asks the user for USER's password on HOST; no answer when the user gives
// up. Empty: nobody to ask, the request is refused.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user, const std::string& host)>;

// The password the user gave for a page, kept for the other requests of that
// page (a job sent again after a restart of the scheduler, the rest of a page
// that F5 split). Once the last of them has let it go, every copy of every
// password given, and of the Authorization made of it, is cleared from the
// process's memory: the library's too, which it frees unwiped.
class KeptPassword {
 public:
  KeptPassword() = default;
  ~KeptPassword();
  KeptPassword(const KeptPassword&) = delete;
  KeptPassword& operator=(const KeptPassword&) = delete;

  void Give(const std::string& user, const std::string& password);
  // The last one given, unless the scheduler refused it; empty when none.
  std::string Latest() const;
  void Refused();

 private:
  mutable std::mutex mutex_;
  std::string user_;
  std::vector<std::string> given_;
  bool refused_ = false;
};

class CupsConnection {
 public:
  // `prompt` may be empty: a password asked for is then refused, unless one
  // is kept.
  CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop,
                 PasswordPrompt prompt = nullptr, std::shared_ptr<KeptPassword> kept = nullptr);
  ~CupsConnection();
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;

  // The scheduler is found as every spooler client finds it: CUPS_SERVER,
  // client.conf, the local socket.
  bool Open();
  void Close();
  // The next wait gets the whole time-out again.
  void Renew();
  // Waits from now on end at `deadline` instead.
  void BoundBy(PrinterDeadline& deadline);
  // Runs one call of the library on the connection: on the connection's
  // thread, while this one waits until it returns, the deadline passes or a
  // stop comes (the connection is then shut down, which ends every wait of
  // the library on it), and answers its questions for a password.
  template <typename Call>
  auto Watched(Call call) {
    decltype(call()) result{};
    Run([&] { result = call(); });
    return result;
  }
  // From now on a password asked for is refused, unless one is kept (a
  // thread that may not ask).
  void RefusePasswords() { prompt_ = nullptr; }

  http_t* http() const { return http_; }
  const CupsLibrary& cups() const { return cups_; }
  bool timedOut() const { return timedOut_.load(); }
  // The user wanted out (the quit key, a signal) while it waited.
  bool stopped() const { return stopped_; }
  // The connection broke off in the middle of a request (not a refusal).
  bool broken() const;
  // The scheduler's answer to the last call, on the thread that made it.
  ipp_status_t lastStatus() const { return lastStatus_; }
  const std::string& lastStatusText() const { return lastStatusText_; }
  // The scheduler as the user names it: a host, or the local socket's path.
  std::string Host() const;
  // The user gave no password (Esc or a function key at the prompt).
  bool passwordNotGiven() const { return passwordNotGiven_; }
  // The scheduler refused every password given.
  bool passwordRefused() const { return passwordRefused_; }

 private:
  struct Question {
    std::string user;
    std::string host;
  };

  void Run(const std::function<void()>& call);
  void Serve();
  // True once the wait is over (the time-out, the bound deadline or a stop).
  bool WaitOver();
  // 1: wait on; 0: the wait has timed out.
  static int OnSlice(http_t* http, void* self);
  static const char* OnPassword(const char* prompt, http_t* http, const char* method, const char* resource, void* self);
  // On the connection's thread: the caller's answer to `question`.
  std::optional<std::string> Ask(Question question);
  void ForgetPassword();

  const CupsLibrary& cups_;
  std::chrono::milliseconds timeout_;
  // The deadlines are read on both threads.
  std::mutex deadlineMutex_;
  PrinterDeadline deadline_;
  PrinterDeadline* bound_ = nullptr;
  PasswordPrompt prompt_;
  std::shared_ptr<KeptPassword> kept_;
  bool keptTried_ = false;
  std::string password_;  // only while the library sends it
  int asked_ = 0;
  bool passwordNotGiven_ = false;
  bool passwordRefused_ = false;
  bool stopped_ = false;
  http_t* http_ = nullptr;
  int cancel_ = 0;  // httpConnect2's: set once the wait is over
  std::atomic<bool> timedOut_{false};
  ipp_status_t lastStatus_ = IPP_STATUS_OK;
  std::string lastStatusText_;

  // Between the caller and the connection's thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* call_ = nullptr;
  bool callDone_ = false;
  bool quit_ = false;
  std::optional<Question> question_;
  std::optional<std::string> answer_;
  bool answered_ = false;
  std::thread thread_;
};

}  // namespace merivand
