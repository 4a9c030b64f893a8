#include "platform/printer/cups/cups_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <limits>

#include "contracts/wipe_secret.h"

namespace merivand {

namespace {

// How often the watcher of a call looks at its deadline.
constexpr std::chrono::milliseconds kWatchSlice{20};
// A wrong password is asked for once more, then the request gives up.
constexpr int kPasswordTries = 2;

}  // namespace

CupsConnection::CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop,
                               PasswordPrompt prompt)
    : cups_(cups), timeout_(timeout), deadline_(timeout, std::move(stop)), prompt_(std::move(prompt)) {}

CupsConnection::~CupsConnection() {
  Close();
  ForgetPassword();
}

bool CupsConnection::Open() {
  AnswerPasswordsOnThisThread();
  const int left = std::max(1, deadline_.SliceMilliseconds(std::numeric_limits<int>::max()));
  http_ = cups_.httpConnect2(cups_.cupsServer(), cups_.ippPort(), nullptr, AF_UNSPEC, cups_.cupsEncryption(), 1, left,
                             nullptr);
  if (http_ == nullptr) return false;
  // The library's own waits last the whole time-out: it gives up an answer
  // whose rest is late after one of them, asking nobody. The watcher of each
  // call ends them earlier where the deadline or a stop says so.
  const double seconds = std::max(0.05, std::chrono::duration<double>(timeout_).count());
  cups_.httpSetTimeout(http_, seconds, OnSlice, this);
  return true;
}

void CupsConnection::Renew() {
  const std::scoped_lock lock(deadlineMutex_);
  deadline_.Renew();
}

void CupsConnection::BoundBy(PrinterDeadline& deadline) {
  const std::scoped_lock lock(deadlineMutex_);
  bound_ = &deadline;
}

bool CupsConnection::broken() const { return http_ != nullptr && cups_.httpGetStatus(http_) == HTTP_STATUS_ERROR; }

bool CupsConnection::WaitOver() {
  if (asking_.load()) return false;
  const std::scoped_lock lock(deadlineMutex_);
  return (bound_ != nullptr ? *bound_ : deadline_).Passed();
}

CupsConnection::Watch::Watch(CupsConnection& c) {
  if (c.http_ == nullptr) return;
  watcher_ = std::jthread([&c](const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!token.stop_requested()) {
      if (c.timedOut_.load() || c.WaitOver()) {
        c.timedOut_ = true;
        // Every wait of the library on the socket ends at once, also on
        // the new socket of a reconnection the library tries then.
        ::shutdown(c.cups_.httpGetFd(c.http_), SHUT_RDWR);
      }
      wake.wait_for(lock, token, kWatchSlice, [] { return false; });
    }
  });
}

CupsConnection::Watch::~Watch() {
  if (watcher_.joinable()) {
    watcher_.request_stop();
    watcher_.join();
  }
}

void CupsConnection::Close() {
  if (http_ != nullptr) cups_.httpClose(http_);
  http_ = nullptr;
}

void CupsConnection::AnswerPasswordsOnThisThread() { cups_.cupsSetPasswordCB2(OnPassword, this); }

std::string CupsConnection::Host() const {
  const char* server = cups_.cupsServer();
  return server != nullptr ? server : "localhost";
}

void CupsConnection::ForgetPassword() { WipeSecret(password_); }

int CupsConnection::OnSlice(http_t* /*http*/, void* self) {
  auto& c = *static_cast<CupsConnection*>(self);
  if (!c.timedOut_.load() && !c.WaitOver()) return 1;
  c.timedOut_ = true;
  return 0;
}

const char* CupsConnection::OnPassword(const char* /*prompt*/, http_t* http, const char* /*method*/,
                                       const char* /*resource*/, void* self) {
  auto& c = *static_cast<CupsConnection*>(self);
  // The answer given last time has been sent by now.
  c.ForgetPassword();
  if (!c.prompt_ || c.passwordRefused_ || c.asked_ >= kPasswordTries) {
    c.passwordRefused_ = true;
    return nullptr;
  }
  ++c.asked_;
  char host[256] = "localhost";
  if (http != nullptr) c.cups_.httpGetHostname(http, host, sizeof host);
  const char* user = c.cups_.cupsUser();
  c.asking_ = true;
  std::optional<std::string> answer = c.prompt_(user != nullptr ? user : "", host);
  // Only the user's typing may take longer than the time-out.
  c.Renew();
  c.asking_ = false;
  if (!answer) {
    c.passwordRefused_ = true;
    return nullptr;
  }
  c.password_.assign(*answer);
  WipeSecret(*answer);
  return c.password_.c_str();
}

}  // namespace merivand
