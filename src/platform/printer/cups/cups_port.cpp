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
#include "platform/text/cp437.h"

namespace merivand {

namespace {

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

// One job of the print spooler for one page: UTF-8 text, the PC's
// characters turned into their Unicode ones, so that the spooler's text
// filter puts every letter and the frame on paper in its column; or a PDF
// the program drew, as it is.
class CupsJob final : public PrintJob {
 public:
  // The stop check is kept by the job: it may outlive its port while it ends.
  CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop, PasswordPrompt prompt,
          bool drawn = false);

  // Connects, finds the destination (an empty name: the default one) with
  // its saved options, creates the job and starts its document: 0 or the
  // printer's error number.
  int Begin(const std::string& destination);

  int Write(std::string_view bytes) override;
  bool Ended(int& /*result*/) override { return false; }
  // The scheduler drops a job whose connection closes before its end.
  void Abandon() override { connection_.Close(); }
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  // "printer: WHAT".
  int FailWith(int number, const std::string& what);
  // A request the scheduler refused: its own word, or no answer in time.
  int Refused(int otherwise);

  CupsConnection connection_;
  std::chrono::milliseconds timeout_;
  std::string queue_;
  std::string text_;
  int id_ = 0;
  bool drawn_;
};

CupsJob::CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop, PasswordPrompt prompt,
                 bool drawn)
    : connection_(cups, timeout, std::move(stop), std::move(prompt)), timeout_(timeout), drawn_(drawn) {}

int CupsJob::FailWith(int number, const std::string& what) { return Fail(number, "printer: " + what); }

int CupsJob::Refused(int otherwise) {
  const std::string host = connection_.Host();
  if (connection_.timedOut()) {
    return FailWith(err::DeviceTimeout, "print scheduler at " + host + " gave no answer for " + DurationText(timeout_));
  }
  // The library then reports the last errno of the program, not a word of
  // the scheduler's.
  if (connection_.broken()) {
    return FailWith(otherwise, "the connection to the print scheduler at " + host + " broke off");
  }
  const CupsLibrary& cups = connection_.cups();
  const ipp_status_t status = cups.cupsLastError();
  if (status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN ||
      connection_.passwordRefused()) {
    return FailWith(err::DeviceUnavailable, "queue " + queue_ + " at " + host + " refused the password");
  }
  if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
    return FailWith(err::DeviceTimeout, "queue " + queue_ + " is not accepting jobs");
  }
  const int number = PrinterErrorOfSpoolerStatus(status);
  const char* said = cups.cupsLastErrorString();
  return FailWith(number != 0 ? number : otherwise,
                  "queue " + queue_ + " refused the job: " + (said != nullptr ? said : "no reason given"));
}

int CupsJob::Begin(const std::string& destination) {
  const std::string host = connection_.Host();
  if (!connection_.Open()) return FailWith(err::DeviceUnavailable, "no print scheduler at " + host);
  CupsDestination dest;
  switch (FindDestination(connection_, destination, dest)) {
    case DestinationLookup::Found:
      break;
    case DestinationLookup::NoAnswer:
      return Refused(err::DeviceTimeout);
    case DestinationLookup::NoDefault:
      return FailWith(err::DeviceUnavailable, "no default printer at " + host);
    case DestinationLookup::Unknown:
      return FailWith(err::DeviceUnavailable, "no queue " + dest.queue + " at " + host);
  }
  queue_ = dest.queue;
  const std::string named = dest.instance.empty() ? dest.queue : dest.queue + "/" + dest.instance;
  if (!dest.accepting) return FailWith(err::DeviceTimeout, "queue " + named + " is not accepting jobs");
  // A stopped queue keeps the page until it is started again, as it does
  // for lp.
  if (dest.stopped) SetNotice("printer: queue " + named + " is stopped; the page waits there");

  std::vector<cups_option_t> options;
  options.reserve(dest.options.size());
  for (auto& [name, value] : dest.options) options.push_back({name.data(), value.data()});

  const CupsLibrary& cups = connection_.cups();
  const char* title = drawn_ ? kDrawnJobTitle : kJobTitle;
  id_ = connection_.Watched([&] {
    return cups.cupsCreateJob(connection_.http(), queue_.c_str(), title, static_cast<int>(options.size()),
                              options.empty() ? nullptr : options.data());
  });
  if (id_ == 0) return Refused(err::DeviceIoError);
  if (connection_.Watched([&] {
        return cups.cupsStartDocument(connection_.http(), queue_.c_str(), id_, title,
                                      drawn_ ? CUPS_FORMAT_PDF : CUPS_FORMAT_TEXT, 1);
      }) != HTTP_STATUS_CONTINUE)
    return Refused(err::DeviceFault);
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
  connection_.Renew();
  if (connection_.Watched([&] {
        return connection_.cups().cupsWriteRequestData(connection_.http(), text_.data(), text_.size());
      }) != HTTP_STATUS_CONTINUE)
    return Refused(err::DeviceFault);
  return 0;
}

int CupsJob::End(PrinterDeadline& deadline, const std::atomic<bool>& /*programEnding*/) {
  // Beside the program, nobody may be asked: the prompt is the main flow's.
  connection_.RefusePasswords();
  connection_.AnswerPasswordsOnThisThread();
  connection_.BoundBy(deadline);
  const ipp_status_t status =
      connection_.Watched([&] { return connection_.cups().cupsFinishDocument(connection_.http(), queue_.c_str()); });
  const int result = status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : Refused(err::DeviceFault);
  connection_.Close();
  return result;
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
  if (!connection.Open()) return false;
  CupsDestination dest;
  if (FindDestination(connection, destination_, dest) != DestinationLookup::Found) return false;
  return QueueTakesPdf(connection, dest) && CairoLibrary::Get() != nullptr;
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
  auto job = std::make_unique<CupsJob>(*cups, timeout(), stop(), std::move(prompt), drawn);
  failure = job->Begin(destination_);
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
