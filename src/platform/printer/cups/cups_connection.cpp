#include "platform/printer/cups/cups_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "contracts/wipe_secret.h"
#include "platform/posix/secret_scrub.h"

namespace merivand {

namespace {

// How often the caller looks at its deadline (and the clock goes on).
constexpr std::chrono::milliseconds kWatchSlice{20};
// A wrong password is asked for once more, then the request gives up.
constexpr int kPasswordTries = 2;
}  // namespace

KeptPassword::~KeptPassword() {
  if (given_.empty()) return;
  std::vector<std::string> secrets = given_;
  for (const std::string& password : given_) {
    std::string pair = user_ + ":" + password;
    secrets.push_back(Base64(pair));
    secrets.push_back(std::move(pair));
  }
  ScrubFromMemory(secrets);
  for (std::string& secret : secrets) WipeSecret(secret);
  for (std::string& password : given_) WipeSecret(password);
}

void KeptPassword::Give(const std::string& user, const std::string& password) {
  const std::scoped_lock lock(mutex_);
  user_ = user;
  given_.push_back(password);
  refused_ = false;
}

std::string KeptPassword::Latest() const {
  const std::scoped_lock lock(mutex_);
  return given_.empty() || refused_ ? std::string() : given_.back();
}

void KeptPassword::Refused() {
  const std::scoped_lock lock(mutex_);
  refused_ = true;
}

CupsConnection::CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop,
                               PasswordPrompt prompt, std::shared_ptr<KeptPassword> kept)
    : cups_(cups),
      timeout_(timeout),
      deadline_(timeout, std::move(stop)),
      prompt_(std::move(prompt)),
      kept_(std::move(kept)),
      thread_([this] { Serve(); }) {}

CupsConnection::~CupsConnection() {
  Close();
  {
    const std::scoped_lock lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
  ForgetPassword();
}

bool CupsConnection::Open() {
  const int left = std::max(1, deadline_.SliceMilliseconds(std::numeric_limits<int>::max()));
  http_t* http = Watched([&] {
    return cups_.httpConnect2(cups_.cupsServer(), cups_.ippPort(), nullptr, AF_UNSPEC, cups_.cupsEncryption(), 1, left,
                              &cancel_);
  });
  if (http == nullptr) return false;
  http_ = http;
  // The library's own waits last the whole time-out: it gives up an answer
  // whose rest is late after one of them, asking nobody. The caller's watch
  // ends them earlier where the deadline or a stop says so.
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
  const std::scoped_lock lock(deadlineMutex_);
  return (bound_ != nullptr ? *bound_ : deadline_).Passed();
}

void CupsConnection::Run(const std::function<void()>& call) {
  std::unique_lock lock(mutex_);
  call_ = &call;
  callDone_ = false;
  wake_.notify_all();
  while (!callDone_) {
    if (question_) {
      Question question = std::move(*question_);
      question_.reset();
      lock.unlock();
      std::optional<std::string> answer = prompt_ ? prompt_(question.user, question.host) : std::nullopt;
      // Only the user's typing may take longer than the time-out.
      Renew();
      lock.lock();
      answer_ = std::move(answer);
      if (answer) WipeSecret(*answer);
      answered_ = true;
      wake_.notify_all();
      continue;
    }
    lock.unlock();
    const bool over = WaitOver();
    lock.lock();
    if (over) {
      timedOut_ = true;
      stopped_ = stopped_ || deadline_.StopAsked() || (bound_ != nullptr && bound_->StopAsked());
      cancel_ = 1;
      // Every wait of the library on the socket ends at once, also on the
      // new socket of a reconnection the library tries then.
      if (http_ != nullptr) ::shutdown(cups_.httpGetFd(http_), SHUT_RDWR);
    }
    wake_.wait_for(lock, kWatchSlice, [&] { return callDone_ || question_.has_value(); });
  }
  call_ = nullptr;
}

void CupsConnection::Serve() {
  // Per thread in the library: this one's questions come to the caller.
  cups_.cupsSetPasswordCB2(OnPassword, this);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || (call_ != nullptr && !callDone_); });
    if (quit_) return;
    const std::function<void()>& call = *call_;
    lock.unlock();
    call();
    lastStatus_ = cups_.cupsLastError();
    const char* text = cups_.cupsLastErrorString();
    lastStatusText_ = text != nullptr ? text : "";
    lock.lock();
    callDone_ = true;
    wake_.notify_all();
  }
}

void CupsConnection::Close() {
  if (http_ == nullptr) return;
  cups_.httpClose(http_);
  http_ = nullptr;
}

std::string CupsConnection::Host() const {
  const char* server = cups_.cupsServer();
  return server != nullptr ? server : "localhost";
}

void CupsConnection::ForgetPassword() { WipeSecret(password_); }

std::optional<std::string> CupsConnection::Ask(Question question) {
  std::unique_lock lock(mutex_);
  question_ = std::move(question);
  answered_ = false;
  wake_.notify_all();
  wake_.wait(lock, [&] { return answered_; });
  return std::exchange(answer_, std::nullopt);
}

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
  // The page's password first, once; asked again only when it was refused.
  if (c.kept_ && !c.keptTried_) {
    c.password_ = c.kept_->Latest();
    c.keptTried_ = true;
    if (!c.password_.empty()) return c.password_.c_str();
  }
  if (c.kept_ && c.asked_ == 0) c.kept_->Refused();
  if (c.passwordNotGiven_ || c.asked_ >= kPasswordTries) {
    c.passwordRefused_ = !c.passwordNotGiven_;
    return nullptr;
  }
  if (!c.prompt_) {
    c.passwordNotGiven_ = true;
    return nullptr;
  }
  ++c.asked_;
  char host[256] = "localhost";
  if (http != nullptr) c.cups_.httpGetHostname(http, host, sizeof host);
  const char* user = c.cups_.cupsUser();
  std::optional<std::string> answer = c.Ask({user != nullptr ? user : "", host});
  if (!answer) {
    c.passwordNotGiven_ = true;
    return nullptr;
  }
  c.password_.assign(*answer);
  WipeSecret(*answer);
  if (c.kept_) c.kept_->Give(user != nullptr ? user : "", c.password_);
  return c.password_.c_str();
}

}  // namespace merivand
