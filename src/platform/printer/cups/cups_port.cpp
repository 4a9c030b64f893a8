#include "platform/printer/cups/cups_port.h"

#include <cups/ipp.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "contracts/run_time_error.h"
#include "platform/pdf/cairo_library.h"
#include "platform/pdf/pdf_document.h"
#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_destination.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/cups/pdf_queue.h"
#include "platform/printer/printer_deadline.h"
#include "platform/text/cp437.h"

namespace merivand {

namespace {

// A job's title when the program named no page.
constexpr const char* kJobTitle = "MeriVand.Txt";
constexpr const char* kDrawnJobTitle = "MeriVand QR Card";

// The page's bytes as UTF-8 text, for the spooler's text filter: the control
// bytes (CR, LF, form feed, tab, ...) and DEL stay what they are, every other
// byte becomes its character, so one byte is still one column on paper.
void AppendPageAsUtf8(std::string& out, std::string_view cp437) {
  for (const char byte : cp437) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code < 0x20 || code == 0x7F) {
      out.push_back(byte);
    } else {
      AppendUtf8(out, UnicodeOf(code));
    }
  }
}

// The spooler's answer to a refused request (an IPP status) as the printer's
// run-time error number; 0 when it says nothing of the printer:
//   no scheduler, unknown queue                      68 (no printer)
//   queue stopped or not accepting, no answer (20 s) 24 (not ready)
//   a job the spooler refuses or fails               57 or 25 (fault)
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

// How much of a page is kept to be sent again in a new job when the
// scheduler restarts or the connection breaks before the page's end: a form
// is a few KiB; a page past this is not sent again, its loss reported.
constexpr std::size_t kKeptPage = 1024 * 1024;
// Between two tries to reach a scheduler that is restarting.
constexpr int kRetrySliceMilliseconds = 200;

// One job of the print spooler for one page: UTF-8 text, the PC's
// characters turned into their Unicode ones, so that the spooler's text
// filter puts every letter and the frame on paper in its column; or a PDF
// the program drew, as it is. What was
// sent for the page is kept (up to kKeptPage): should the connection be lost
// before the scheduler took the whole page, the page goes again, whole, in a
// new job, and the job left behind is cancelled.
class CupsJob final : public PrintJob {
 public:
  // The stop check is kept by the job: it may outlive its port while it ends.
  CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop, PasswordPrompt prompt,
          std::shared_ptr<KeptPassword> kept, bool drawn = false)
      : cups_(cups),
        timeout_(timeout),
        stop_(std::move(stop)),
        kept_(std::move(kept)),
        connection_(std::make_unique<CupsConnection>(cups, timeout, stop_, std::move(prompt), kept_)),
        drawn_(drawn) {}

  // Connects, finds the destination (an empty name: the default one) with
  // its saved options, creates the job titled with the page's name (none
  // given: the form's, or the card's for a drawn page) and starts its
  // document: 0 or the printer's error number.
  int Begin(const std::string& destination, const std::string& pageName);

  int Write(std::string_view bytes) override;
  bool Ended(int& /*result*/) override { return false; }
  // Nothing more is sent; the job begun is cancelled.
  void Abandon() override;
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  // "printer: WHAT", in the PC's characters.
  int FailWith(int number, const std::string& what);
  // A request the scheduler refused on `c`: its own word, or no answer in time.
  int Refused(const CupsConnection& c, int otherwise);
  // The request on `c` failed because the connection went (a scheduler that
  // restarted, a dropped connection), not by the scheduler's word.
  static bool Lost(const CupsConnection& c);
  // Creates the job on `c` and starts its document.
  int Create(CupsConnection& c);
  // Sends what is kept of the page (all of it) on `c`, and ends the document.
  int SendKept(CupsConnection& c);
  // The page again in a new job, over a new connection, until `deadline`.
  int SendAgain(PrinterDeadline& deadline);
  // Cancels the job left on the scheduler, over `c`; false when it has its
  // document by now (printing or printed), so that the page is not sent twice.
  bool CancelLeftJob(CupsConnection& c);
  std::string Named() const { return instance_.empty() ? queue_ : queue_ + "/" + instance_; }

  const CupsLibrary& cups_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;
  std::shared_ptr<KeptPassword> kept_;
  std::unique_ptr<CupsConnection> connection_;
  std::string queue_;
  std::string instance_;
  // The job's title: the page's name, else the form's or the drawn card's.
  std::string title_;
  std::vector<std::pair<std::string, std::string>> options_;
  std::string text_;
  std::string page_;      // what was sent for the page
  bool tooLong_ = false;  // more than kKeptPage: not kept
  bool lost_ = false;     // the connection went before the page's end
  int id_ = 0;
  bool drawn_;
};

int CupsJob::FailWith(int number, const std::string& what) { return Fail(number, Cp437Text("printer: " + what)); }

bool CupsJob::Lost(const CupsConnection& c) {
  if (c.timedOut()) return false;
  const ipp_status_t status = c.lastStatus();
  return c.broken() || status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

int CupsJob::Refused(const CupsConnection& c, int otherwise) {
  const std::string host = c.Host();
  if (c.stopped()) return FailWith(err::DeviceTimeout, "the page for queue " + Named() + " was given up");
  if (c.timedOut()) {
    return FailWith(err::DeviceTimeout, "print scheduler at " + host + " gave no answer for " + DurationText(timeout_));
  }
  if (c.passwordNotGiven()) return FailWith(err::DeviceUnavailable, "no password given for queue " + Named());
  // The library then reports the last errno of the program, not a word of
  // the scheduler's.
  if (c.broken()) return FailWith(otherwise, "the connection to the print scheduler at " + host + " broke off");
  const ipp_status_t status = c.lastStatus();
  if (status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN || c.passwordRefused()) {
    return FailWith(err::DeviceUnavailable, "queue " + Named() + " at " + host + " refused the password");
  }
  if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
    return FailWith(err::DeviceTimeout, "queue " + Named() + " is not accepting jobs");
  }
  const int number = PrinterErrorOfSpoolerStatus(status);
  const std::string& said = c.lastStatusText();
  return FailWith(number != 0 ? number : otherwise,
                  "queue " + Named() + " refused the job: " + (said.empty() ? "no reason given" : said));
}

int CupsJob::Begin(const std::string& destination, const std::string& pageName) {
  title_ = !pageName.empty() ? pageName : drawn_ ? kDrawnJobTitle : kJobTitle;
  CupsConnection& c = *connection_;
  const std::string host = c.Host();
  if (!c.Open()) {
    if (c.stopped()) return Refused(c, err::DeviceTimeout);
    return FailWith(err::DeviceUnavailable, "no print scheduler at " + host);
  }
  CupsDestination dest;
  switch (FindDestination(c, destination, dest)) {
    case DestinationLookup::Found:
      break;
    case DestinationLookup::NoAnswer:
      queue_ = destination;
      return Refused(c, err::DeviceTimeout);
    case DestinationLookup::NoDefault:
      return FailWith(err::DeviceUnavailable, "no default printer at " + host);
    case DestinationLookup::Unknown:
      // Named by the user's defaults: where, as lp says.
      if (!dest.namedBy.empty()) {
        return FailWith(err::DeviceUnavailable, "no queue " + dest.queue + " (" + dest.namedBy + ") at " + host);
      }
      return FailWith(err::DeviceUnavailable, "no queue " + dest.queue + " at " + host);
  }
  queue_ = dest.queue;
  instance_ = dest.instance;
  options_ = std::move(dest.options);
  if (!dest.accepting) return FailWith(err::DeviceTimeout, "queue " + Named() + " is not accepting jobs");
  // A stopped queue keeps the page until it is started again, as it does
  // for lp.
  if (dest.stopped) SetNotice(Cp437Text("printer: queue " + Named() + " is stopped; the page waits there"));
  return Create(c);
}

int CupsJob::Create(CupsConnection& c) {
  std::vector<cups_option_t> options;
  options.reserve(options_.size());
  for (auto& [name, value] : options_) options.push_back({name.data(), value.data()});
  const char* title = title_.c_str();
  id_ = c.Watched([&] {
    return cups_.cupsCreateJob(c.http(), queue_.c_str(), title, static_cast<int>(options.size()),
                               options.empty() ? nullptr : options.data());
  });
  if (id_ == 0) return Refused(c, err::DeviceIoError);
  if (c.Watched([&] {
        return cups_.cupsStartDocument(c.http(), queue_.c_str(), id_, title,
                                       drawn_ ? CUPS_FORMAT_PDF : CUPS_FORMAT_TEXT, 1);
      }) != HTTP_STATUS_CONTINUE)
    return Refused(c, err::DeviceFault);
  return 0;
}

int CupsJob::Write(std::string_view bytes) {
  // The form feed ends the page, and so the job: the spooler ejects the
  // sheet at the job's end.
  if (!drawn_ && !bytes.empty() && bytes.back() == '\f') bytes.remove_suffix(1);
  if (bytes.empty()) return 0;
  text_.clear();
  if (drawn_) {
    text_.assign(bytes);
  } else {
    AppendPageAsUtf8(text_, bytes);
  }
  if (!tooLong_ && page_.size() + text_.size() > kKeptPage) {
    tooLong_ = true;
    std::string().swap(page_);
  }
  if (!tooLong_) page_ += text_;
  CupsConnection& c = *connection_;
  // Once lost, the page is only kept: it goes whole at its end.
  if (lost_) return tooLong_ ? Refused(c, err::DeviceFault) : 0;
  c.Renew();
  if (c.Watched([&] { return cups_.cupsWriteRequestData(c.http(), text_.data(), text_.size()); }) ==
      HTTP_STATUS_CONTINUE)
    return 0;
  if (Lost(c) && !tooLong_) {
    lost_ = true;
    return 0;
  }
  return Refused(c, err::DeviceFault);
}

void CupsJob::Abandon() {
  if (!connection_) return;
  const bool reachable = !connection_->timedOut() && !connection_->stopped();
  connection_->Close();
  if (id_ == 0 || !reachable) return;
  // Over a connection of its own: the old one is in the middle of the
  // document.
  CupsConnection c(cups_, timeout_, stop_, nullptr, kept_);
  if (c.Open()) c.Watched([&] { return cups_.cupsCancelJob2(c.http(), queue_.c_str(), id_, 0); });
}

int CupsJob::SendKept(CupsConnection& c) {
  if (c.Watched([&] { return cups_.cupsWriteRequestData(c.http(), page_.data(), page_.size()); }) !=
      HTTP_STATUS_CONTINUE)
    return Refused(c, err::DeviceFault);
  const ipp_status_t status = c.Watched([&] { return cups_.cupsFinishDocument(c.http(), queue_.c_str()); });
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : Refused(c, err::DeviceFault);
}

bool CupsJob::CancelLeftJob(CupsConnection& c) {
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(id_);
  int state = 0;
  int documents = 0;
  c.Watched([&] {
    ipp_t* request = cups_.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups_.cupsUser());
    const char* const wanted[] = {"job-state", "number-of-documents"};
    cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cups_.cupsDoRequest(c.http(), request, "/");
    if (response == nullptr) return 0;
    if (ipp_attribute_t* a = cups_.ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
      state = cups_.ippGetInteger(a, 0);
    if (ipp_attribute_t* a = cups_.ippFindAttribute(response, "number-of-documents", IPP_TAG_INTEGER)) {
      documents = cups_.ippGetInteger(a, 0);
    }
    cups_.ippDelete(response);
    return 0;
  });
  const bool gone = state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED;
  // The scheduler took the page whole before the connection went: it is
  // not sent twice.
  if (documents > 0 && !gone) return false;
  if (state != 0 && !gone && state != IPP_JSTATE_COMPLETED) {
    c.Watched([&] { return cups_.cupsCancelJob2(c.http(), queue_.c_str(), id_, 0); });
  }
  return true;
}

int CupsJob::SendAgain(PrinterDeadline& deadline) {
  int result =
      FailWith(err::DeviceFault, "the connection to the print scheduler at " + connection_->Host() + " broke off");
  if (tooLong_) return result;
  while (!deadline.Passed()) {
    auto c = std::make_unique<CupsConnection>(cups_, timeout_, stop_, nullptr, kept_);
    c->BoundBy(deadline);
    if (!c->Open()) {
      // Restarting: not listening yet.
      deadline.Sleep(kRetrySliceMilliseconds);
      continue;
    }
    if (id_ != 0 && !CancelLeftJob(*c)) return 0;
    if (Lost(*c)) continue;
    const int created = Create(*c);
    if (created == 0) result = SendKept(*c);
    if (created != 0) result = created;
    connection_ = std::move(c);
    if (result == 0 || !Lost(*connection_)) break;
    deadline.Sleep(kRetrySliceMilliseconds);
  }
  connection_->Close();
  return result;
}

int CupsJob::End(PrinterDeadline& deadline, const std::atomic<bool>& /*programEnding*/) {
  // Beside the program, nobody may be asked: the prompt is the main flow's;
  // the page's password, when one was given, still answers.
  connection_->RefusePasswords();
  connection_->BoundBy(deadline);
  CupsConnection& c = *connection_;
  if (!lost_) {
    const ipp_status_t status = c.Watched([&] { return cups_.cupsFinishDocument(c.http(), queue_.c_str()); });
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
      c.Close();
      return 0;
    }
    lost_ = Lost(c);
    if (!lost_) {
      const int result = Refused(c, err::DeviceFault);
      c.Close();
      return result;
    }
  }
  c.Close();
  return SendAgain(deadline);
}

}  // namespace

CupsPort::CupsPort(std::string destination, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
                   StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), destination_(std::move(destination)) {}

CupsPort::~CupsPort() = default;

std::unique_ptr<PrintJob> CupsPort::StartJob(int& failure, std::string& cause) {
  return BeginJob(false, failure, cause);
}

bool CupsPort::TakesDrawing() {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) return false;
  CupsConnection connection(*cups, timeout(), stop());
  CupsDestination dest;
  const bool takes = connection.Open() && FindDestination(connection, destination_, dest) == DestinationLookup::Found &&
                     QueueTakesPdf(connection, dest);
  // A scheduler that gave no answer is the printer's state: the card's first
  // output reports it, rather than waiting out the time-out once more.
  if (connection.timedOut()) {
    KeepFailure(err::DeviceTimeout,
                "printer: print scheduler at " + connection.Host() + " gave no answer for " + DurationText(timeout()));
  }
  return takes && CairoLibrary::Get() != nullptr;
}

std::unique_ptr<PrintJob> CupsPort::StartDrawnJob(const DrawnPage& page, std::string& document, int& failure,
                                                  std::string& cause) {
  if (DrawPdf({page}, kDrawnJobTitle, document) != PdfOutcome::Made) {
    failure = err::DeviceIoError;
    cause = "printer: cairo could not draw the card";
    return nullptr;
  }
  return BeginJob(true, failure, cause);
}

std::unique_ptr<PrintJob> CupsPort::BeginJob(bool drawn, int& failure, std::string& cause) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) {
    failure = err::DeviceUnavailable;
    cause = "printer: the print spooler's library (libcups.so.2) is not installed";
    return nullptr;
  }
  // Jobs start on the program's flow, where the user can be asked.
  PasswordPrompt prompt;
  if (PrinterQuestions* questions = questions_.load()) {
    prompt = [questions](const std::string& user, const std::string& host) {
      return questions->AskPassword(user, host);
    };
  }
  // The page's password, should one be asked for, is shared with a page
  // begun while this one is still being sent (the rest of a print-out that
  // F5 split), and wiped once the last of them has gone.
  std::shared_ptr<KeptPassword> kept = kept_.lock();
  if (!kept) {
    kept = std::make_shared<KeptPassword>();
    kept_ = kept;
  }
  auto job = std::make_unique<CupsJob>(*cups, timeout(), stop(), std::move(prompt), std::move(kept), drawn);
  failure = job->Begin(destination_, pageName());
  if (failure != 0) {
    cause = job->Cause();
    return nullptr;
  }
  return job;
}

bool CupsPort::Blank(std::string_view piece) const { return piece == "\f"; }

std::unique_ptr<PrinterPort> MakeCupsPort(const PrinterSetting& setting, StopCheck stop) {
  return std::make_unique<CupsPort>(setting.target, setting.idle, setting.timeout, std::move(stop));
}

}  // namespace merivand
