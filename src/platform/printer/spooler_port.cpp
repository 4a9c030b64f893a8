/*
 * Keeps the command and starts one CommandJob with it whenever a page needs a job, under the
 * time-out and stop check held by the base class.
 */
#include "platform/printer/spooler_port.h"

#include "platform/printer/command_job.h"

namespace merivand {

SpoolerPort::SpoolerPort(std::string command, std::chrono::milliseconds idle, std::chrono::milliseconds timeout,
                         StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), command_(std::move(command)) {}

SpoolerPort::~SpoolerPort() = default;

std::unique_ptr<PrintJob> SpoolerPort::StartJob(int& failure, std::string& cause) {
  return CommandJob::Start(command_, timeout(), stop(), failure, cause);
}

}  // namespace merivand
