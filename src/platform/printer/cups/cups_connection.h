// One connection to the print scheduler, every wait on it bounded by a
// printer deadline, and the scheduler's questions for a password answered
// by the program's own prompt, never the library's.
#pragma once

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/printer/cups/cups_library.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

// Asks the user for USER's password on HOST; no answer when the user gives
// up. Empty: nobody to ask, the request is refused.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user, const std::string& host)>;

class CupsConnection {
 public:
  // `prompt` may be empty: a password asked for is then refused.
  CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop,
                 PasswordPrompt prompt = nullptr);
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
  // Runs one call of the library on the connection, its wait ended by the
  // deadline or a stop: the library also waits where it asks nobody (the
  // rest of an answer whose head has come), so a watcher beside the call
  // shuts the connection down once the wait is over.
  template <typename Call>
  auto Watched(Call call) {
    const Watch watch(*this);
    return call();
  }
  // Every thread that sends requests on the connection calls this first.
  void AnswerPasswordsOnThisThread();
  // From now on a password asked for is refused (a thread that may not ask).
  void RefusePasswords() { prompt_ = nullptr; }

  http_t* http() const { return http_; }
  const CupsLibrary& cups() const { return cups_; }
  bool timedOut() const { return timedOut_.load(); }
  // The connection broke off in the middle of a request (not a refusal).
  bool broken() const;
  // The scheduler as the user names it: a host, or the local socket's path.
  std::string Host() const;
  // True once the user gave up at the password prompt.
  bool passwordRefused() const { return passwordRefused_; }

 private:
  class Watch {
   public:
    explicit Watch(CupsConnection& connection);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    std::jthread watcher_;
  };

  // True once the wait is over (the time-out, the bound deadline or a stop);
  // never while the user is asked for a password.
  bool WaitOver();
  // 1: wait on; 0: the wait has timed out.
  static int OnSlice(http_t* http, void* self);
  static const char* OnPassword(const char* prompt, http_t* http, const char* method, const char* resource, void* self);
  void ForgetPassword();

  const CupsLibrary& cups_;
  std::chrono::milliseconds timeout_;
  // The deadlines are read by the watcher too.
  std::mutex deadlineMutex_;
  PrinterDeadline deadline_;
  PrinterDeadline* bound_ = nullptr;
  std::atomic<bool> asking_{false};
  PasswordPrompt prompt_;
  std::string password_;  // only while the library sends it
  int asked_ = 0;
  bool passwordRefused_ = false;
  http_t* http_ = nullptr;
  std::atomic<bool> timedOut_{false};
};

}  // namespace merivand
