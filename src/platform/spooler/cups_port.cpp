#include "platform/spooler/cups_port.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "platform/spooler/cups_library.h"
#include "platform/text/cp437.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr const char* kJobTitle = "MeriVand.Txt";
// How often a wait for the scheduler looks at its deadline, in seconds.
constexpr double kSliceSeconds = 0.05;

// One connection to the scheduler, every wait on it bounded by `deadline`.
class Connection {
 public:
  Connection(const CupsLibrary& cups, std::chrono::milliseconds timeout, const StopCheck* stop)
      : cups_(cups), deadline_(timeout, stop) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The scheduler is found as every spooler client finds it: CUPS_SERVER,
  // client.conf, the local socket.
  bool Open() {
    const int left = std::max(1, deadline_.SliceMilliseconds(std::numeric_limits<int>::max()));
    http_ = cups_.httpConnect2(cups_.cupsServer(), cups_.ippPort(), nullptr, AF_UNSPEC, cups_.cupsEncryption(), 1, left,
                               nullptr);
    if (http_ == nullptr) return false;
    cups_.httpSetTimeout(http_, kSliceSeconds, OnSlice, this);
    return true;
  }
  void Close() {
    if (http_ != nullptr) cups_.httpClose(http_);
    http_ = nullptr;
  }
  // The next wait gets the whole time-out again.
  void Renew() { deadline_.Renew(); }
  // Waits from now on end at `deadline` instead.
  void BoundBy(PrinterDeadline& deadline) { bound_ = &deadline; }

  http_t* http() const { return http_; }
  const CupsLibrary& cups() const { return cups_; }
  bool timedOut() const { return timedOut_; }
  // A refused request: no answer in time is not ready, else the spooler's word.
  int Failure(int otherwise) const {
    if (timedOut_) return err::DeviceTimeout;
    const int number = PrinterErrorOfSpoolerStatus(cups_.cupsLastError());
    return number != 0 ? number : otherwise;
  }

 private:
  // 1: wait on; 0: the wait has timed out.
  static int OnSlice(http_t* /*http*/, void* self) {
    auto& c = *static_cast<Connection*>(self);
    const PrinterDeadline& deadline = c.bound_ != nullptr ? *c.bound_ : c.deadline_;
    if (!deadline.Passed()) return 1;
    c.timedOut_ = true;
    return 0;
  }

  const CupsLibrary& cups_;
  PrinterDeadline deadline_;
  PrinterDeadline* bound_ = nullptr;
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

class CupsJob final : public PrintJob {
 public:
  CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, const StopCheck* stop)
      : connection_(cups, timeout, stop) {}

  // Connects, asks for the queue's state, creates the job and starts its
  // document: 0 or the printer's error number.
  int Begin(const std::string& queue) {
    if (!connection_.Open()) return err::DeviceUnavailable;
    if (queue.empty()) {
      const char* name = connection_.cups().cupsGetDefault2(connection_.http());
      if (name == nullptr) return connection_.timedOut() ? err::DeviceTimeout : err::DeviceUnavailable;
      queue_ = name;
    } else {
      queue_ = queue;
    }
    if (const int failure = AskReady(); failure != 0) return failure;

    const CupsLibrary& cups = connection_.cups();
    id_ = cups.cupsCreateJob(connection_.http(), queue_.c_str(), kJobTitle, 0, nullptr);
    if (id_ == 0) return connection_.Failure(err::DeviceIoError);
    if (cups.cupsStartDocument(connection_.http(), queue_.c_str(), id_, kJobTitle, CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE)
      return connection_.Failure(err::DeviceFault);
    return 0;
  }

  int Write(std::string_view bytes) override {
    // The form feed ends the page, and so the job: the spooler ejects the
    // sheet at the job's end.
    if (!bytes.empty() && bytes.back() == '\f') bytes.remove_suffix(1);
    if (bytes.empty()) return 0;
    text_.clear();
    AppendPrinterTextAsUtf8(text_, bytes);
    connection_.Renew();
    if (connection_.cups().cupsWriteRequestData(connection_.http(), text_.data(), text_.size()) != HTTP_STATUS_CONTINUE)
      return connection_.Failure(err::DeviceFault);
    return 0;
  }

  bool Ended(int& /*result*/) override { return false; }

  // The queue's state: a stopped queue, or one that takes no jobs, is a
  // printer that is not ready.
  int AskReady() {
    const CupsLibrary& cups = connection_.cups();
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::string uri = "ipp://localhost/printers/" + queue_;
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* answer = cups.cupsDoRequest(connection_.http(), request, "/");
    if (answer == nullptr || cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      if (answer != nullptr) cups.ippDelete(answer);
      return connection_.Failure(err::DeviceUnavailable);
    }
    ipp_attribute_t* state = cups.ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* accepting = cups.ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    const bool ready = (state == nullptr || cups.ippGetInteger(state, 0) != IPP_PSTATE_STOPPED) &&
                       (accepting == nullptr || cups.ippGetBoolean(accepting, 0) != 0);
    cups.ippDelete(answer);
    return ready ? 0 : err::DeviceTimeout;
  }

  // The scheduler drops a job whose connection closes before its end.
  void Abandon() override { connection_.Close(); }

  int End(PrinterDeadline& deadline, const std::atomic<bool>& /*programEnding*/) override {
    connection_.BoundBy(deadline);
    const ipp_status_t status = connection_.cups().cupsFinishDocument(connection_.http(), queue_.c_str());
    const int result = status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : connection_.Failure(err::DeviceFault);
    connection_.Close();
    return result;
  }

 private:
  Connection connection_;
  std::string queue_;
  std::string text_;
  int id_ = 0;
};

}  // namespace

int PrinterErrorOfSpoolerStatus(int ippStatus) {
  switch (static_cast<ipp_status_t>(ippStatus)) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return err::DeviceUnavailable;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
    case IPP_STATUS_ERROR_TIMEOUT:
      return err::DeviceTimeout;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return err::DeviceUnavailable;
    case IPP_STATUS_ERROR_DEVICE:
      return err::DeviceFault;
    default:
      return 0;
  }
}

CupsPort::CupsPort(std::string queue, std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop)
    : PagedPort(idle, timeout), queue_(std::move(queue)), stop_(std::move(stop)) {}

CupsPort::~CupsPort() = default;

std::unique_ptr<PrintJob> CupsPort::StartJob(int& failure) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) {
    failure = err::DeviceUnavailable;
    return nullptr;
  }
  auto job = std::make_unique<CupsJob>(*cups, timeout(), &stop_);
  failure = job->Begin(queue_);
  if (failure != 0) return nullptr;
  return job;
}

bool CupsPort::Blank(std::string_view piece) const { return piece == "\f"; }

bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) return false;
  Connection connection(*cups, timeout, &stop);
  return connection.Open() && cups->cupsGetDefault2(connection.http()) != nullptr;
}

}  // namespace merivand
