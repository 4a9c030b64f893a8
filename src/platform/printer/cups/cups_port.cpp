#include "platform/printer/cups/cups_port.h"

#include "contracts/run_time_error.h"
#include "platform/printer/cups/cups_job.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/spooler_client.h"

namespace merivand {

CupsPort::CupsPort(std::string destination, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
                   StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), destination_(std::move(destination)) {}

CupsPort::~CupsPort() = default;

std::unique_ptr<PrintJob> CupsPort::StartJob(int& failure, std::string& cause) {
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
  auto job = std::make_unique<CupsJob>(*cups, timeout(), stop(), std::move(prompt));
  failure = job->Begin(destination_);
  if (failure != 0) {
    cause = job->Cause();
    return nullptr;
  }
  return job;
}

bool CupsPort::Blank(std::string_view piece) const { return piece == "\f"; }

std::unique_ptr<PlatformPrinterPort> MakeCupsPort(const PrinterSetting& setting, StopCheck stop) {
  return std::make_unique<CupsPort>(setting.target, setting.idle, setting.timeout, std::move(stop));
}

}  // namespace merivand
