// "|command" as the printer: each page is one run of the command (a spooler
// client such as lp), /bin/sh -c command in a process group of its own, the
// page's bytes on its standard input.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/paged_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// A page ends after a form feed, after the idle time, or when the program
// ends; closing the channel does not end it, but waits until the command has
// read what it was sent.
class CommandPort final : public PagedPort {
 public:
  // A job that takes no byte for `timeout` is given up: 24, like a device.
  explicit CommandPort(std::string command, std::chrono::milliseconds idle = kSpoolerIdle,
                       std::chrono::milliseconds timeout = kPrinterTimeout, StopCheck stop = nullptr);
  ~CommandPort() override;

  const std::string& command() const { return command_; }

 private:
  std::unique_ptr<PrintJob> StartJob(int& failure, std::string& cause) override;
  std::string command_;
};

}  // namespace merivand
