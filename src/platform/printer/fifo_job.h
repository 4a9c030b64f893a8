// One page through a FIFO: one opening of it, closed when the page ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/print_job.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

class FifoJob final : public PrintJob {
 public:
  // Opens the FIFO; nullptr, the error number and its cause when nobody
  // reads it or it cannot be opened.
  static std::unique_ptr<FifoJob> Start(const std::string& path, std::chrono::milliseconds timeout, StopCheck stop,
                                        int& failure, std::string& cause);
  ~FifoJob() override;
  FifoJob(const FifoJob&) = delete;
  FifoJob& operator=(const FifoJob&) = delete;

  int Write(std::string_view bytes) override;
  bool Ended(int& /*result*/) override { return false; }
  void Abandon() override;
  // The closing is the page's end for the reader.
  int End(PrinterDeadline& deadline, const std::atomic<bool>& programEnding) override;

 private:
  FifoJob(std::string path, int fd, std::chrono::milliseconds timeout, StopCheck stop);
  std::string path_;
  int fd_;
  std::chrono::milliseconds timeout_;
  StopCheck stop_;  // a copy: the job may outlive its port while it ends
};

}  // namespace merivand
