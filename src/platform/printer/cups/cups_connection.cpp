#include "platform/printer/cups/cups_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "services/wipe_secret.h"

namespace merivand {

namespace {

// How often a wait for the scheduler looks at its deadline, in seconds.
constexpr double kSliceSeconds = 0.05;
// A wrong password is asked for once more, then the request gives up.
constexpr int kPasswordTries = 2;

}  // namespace

CupsConnection::CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop,
                               PasswordPrompt prompt)
    : cups_(cups), deadline_(timeout, std::move(stop)), prompt_(std::move(prompt)) {}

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
  cups_.httpSetTimeout(http_, kSliceSeconds, OnSlice, this);
  return true;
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
  const PrinterDeadline& deadline = c.bound_ != nullptr ? *c.bound_ : c.deadline_;
  if (!deadline.Passed()) return 1;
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
  std::optional<std::string> answer = c.prompt_(user != nullptr ? user : "", host);
  // Only the user's typing may take longer than the time-out.
  c.deadline_.Renew();
  if (!answer) {
    c.passwordRefused_ = true;
    return nullptr;
  }
  c.password_.assign(*answer);
  WipeSecret(*answer);
  return c.password_.c_str();
}

}  // namespace merivand
