#include "platform/printer/cups/cups_port.h"

#include "platform/printer/cups/cups_job.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/spooler_client.h"
#include "services/run_time_error.h"

namespace merivand {

CupsPort::CupsPort(std::string queue, std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop)
    : PagedPort(idle, timeout), queue_(std::move(queue)), stop_(std::move(stop)) {}

CupsPort::~CupsPort() = default;

std::unique_ptr<PrintJob> CupsPort::StartJob(int& failure) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) {
    failure = err::DeviceUnavailable;
    return nullptr;
  }
  auto job = std::make_unique<CupsJob>(*cups, timeout(), stop_);
  failure = job->Begin(queue_);
  if (failure != 0) return nullptr;
  return job;
}

bool CupsPort::Blank(std::string_view piece) const { return piece == "\f"; }

std::unique_ptr<PlatformPrinterPort> MakeSpoolerPort(const PrinterSetting& setting, StopCheck stop) {
  return std::make_unique<CupsPort>(setting.target, setting.idle, setting.timeout, std::move(stop));
}

}  // namespace merivand
