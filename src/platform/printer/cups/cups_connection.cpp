#include "platform/printer/cups/cups_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "platform/printer/cups/spooler_status.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

// How often a wait for the scheduler looks at its deadline, in seconds.
constexpr double kSliceSeconds = 0.05;

}  // namespace

CupsConnection::CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop)
    : cups_(cups), deadline_(timeout, std::move(stop)) {}

bool CupsConnection::Open() {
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

int CupsConnection::Failure(int otherwise) const {
  if (timedOut_) return err::DeviceTimeout;
  const int number = PrinterErrorOfSpoolerStatus(cups_.cupsLastError());
  return number != 0 ? number : otherwise;
}

int CupsConnection::OnSlice(http_t* /*http*/, void* self) {
  auto& c = *static_cast<CupsConnection*>(self);
  const PrinterDeadline& deadline = c.bound_ != nullptr ? *c.bound_ : c.deadline_;
  if (!deadline.Passed()) return 1;
  c.timedOut_ = true;
  return 0;
}

}  // namespace merivand
