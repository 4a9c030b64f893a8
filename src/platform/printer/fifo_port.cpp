/*
 * Gives PagedPort a FifoJob for each page; splitting the output, the idle time and the ending of
 * jobs are left to the base class.
 */
#include "platform/printer/fifo_port.h"

#include "platform/printer/fifo_job.h"

namespace merivand {

FifoPort::FifoPort(std::string path, std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop)
    : PagedPort(idle, timeout, std::move(stop)), path_(std::move(path)) {}

FifoPort::~FifoPort() = default;

std::unique_ptr<PrintJob> FifoPort::StartJob(int& failure, std::string& cause) {
  return FifoJob::Start(path_, timeout(), stop(), failure, cause);
}

}  // namespace merivand
