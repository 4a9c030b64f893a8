/*
 * Sends one page to the spooler as a single text job over one connection. Begin must succeed
 * first: it settles the queue, checks through AskReady that it can print, creates the job and
 * opens its document. Write then streams converted text into that document, and End finishes it
 * and closes the connection. Begin, Write and End return 0 or a run-time error number.
 */
#include "platform/printer/cups/cups_job.h"

#include "platform/text/cp437.h"
#include "services/run_time_error.h"

namespace merivand {

namespace {

constexpr const char* kJobTitle = "MeriVand.Txt";

}  // namespace

CupsJob::CupsJob(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop)
    : connection_(cups, timeout, std::move(stop)) {}

int CupsJob::Begin(const std::string& queue) {
  if (!connection_.Open()) return err::DeviceUnavailable;
  if (queue.empty()) {
    const char* name = connection_.cups().cupsGetDefault2(connection_.http());
    // No name can mean a scheduler that did not answer or one without a default; the time-out flag
    // tells them apart.
    if (name == nullptr) return connection_.timedOut() ? err::DeviceTimeout : err::DeviceUnavailable;
    queue_ = name;
  } else {
    queue_ = queue;
  }
  // Asked before the job is created, so that a queue that is not ready leaves no job behind on the
  // scheduler.
  if (const int failure = AskReady(); failure != 0) return failure;

  const CupsLibrary& cups = connection_.cups();
  id_ = cups.cupsCreateJob(connection_.http(), queue_.c_str(), kJobTitle, 0, nullptr);
  if (id_ == 0) return connection_.Failure(err::DeviceIoError);
  // The final 1 marks this as the job's last document, so finishing it completes the job.
  // HTTP_STATUS_CONTINUE means the scheduler is waiting for the data.
  if (cups.cupsStartDocument(connection_.http(), queue_.c_str(), id_, kJobTitle, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE)
    return connection_.Failure(err::DeviceFault);
  return 0;
}

int CupsJob::Write(std::string_view bytes) {
  // The form feed ends the page, and so the job: the spooler ejects the
  // sheet at the job's end.
  if (!bytes.empty() && bytes.back() == '\f') bytes.remove_suffix(1);
  // A piece that was just "\f" is empty by now. Only one form feed is taken off: "a\f\f" still
  // sends "a\f".
  if (bytes.empty()) return 0;
  text_.clear();
  AppendPrinterTextAsUtf8(text_, bytes);
  connection_.Renew();
  if (connection_.cups().cupsWriteRequestData(connection_.http(), text_.data(), text_.size()) != HTTP_STATUS_CONTINUE)
    return connection_.Failure(err::DeviceFault);
  return 0;
}

int CupsJob::AskReady() {
  const CupsLibrary& cups = connection_.cups();
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string uri = "ipp://localhost/printers/" + queue_;
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* answer = cups.cupsDoRequest(connection_.http(), request, "/");
  // Statuses up to this one are successes. A refusal may still carry an answer, which has to be
  // freed too.
  if (answer == nullptr || cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (answer != nullptr) cups.ippDelete(answer);
    return connection_.Failure(err::DeviceUnavailable);
  }
  ipp_attribute_t* state = cups.ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting = cups.ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // An attribute the scheduler left out does not count against the queue, and a busy printer is
  // ready as well, since the job can wait its turn. Both attributes belong to the answer, so they
  // are read before it is deleted.
  const bool ready = (state == nullptr || cups.ippGetInteger(state, 0) != IPP_PSTATE_STOPPED) &&
                     (accepting == nullptr || cups.ippGetBoolean(accepting, 0) != 0);
  cups.ippDelete(answer);
  return ready ? 0 : err::DeviceTimeout;
}

int CupsJob::End(PrinterDeadline& deadline, const std::atomic<bool>& /*programEnding*/) {
  connection_.BoundBy(deadline);
  const ipp_status_t status = connection_.cups().cupsFinishDocument(connection_.http(), queue_.c_str());
  // The result is settled before the connection closes, which happens on success and failure
  // alike.
  const int result = status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : connection_.Failure(err::DeviceFault);
  connection_.Close();
  return result;
}

}  // namespace merivand
