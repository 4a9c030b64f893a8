// A regular file (or a socket: anything that is neither a device nor a FIFO)
// as the printer, appended to, never the form file: a print-out appended to
// the file it is read from grows it until the disk is full.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "contracts/printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

// True when `path` names the form file (it need not exist yet).
bool NamesTheFormFile(const std::string& path, const FormFilePlace& form);

// True when the open `fd` is the form file under any name (a link).
bool IsTheFormFile(int fd, const FormFilePlace& form);

// Writes never block for longer than the time-out without progress.
class FilePort final : public PrinterPort {
 public:
  explicit FilePort(std::string path, FormFilePlace form = {}, std::chrono::milliseconds timeout = kPrinterTimeout,
                    StopCheck stop = nullptr);
  ~FilePort() override;
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override { return cause_; }
  void SetQuestions(PrinterQuestions* questions) override { waits_->Set(questions); }

  const std::string& path() const { return path_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  int Fail(int number, const std::string& what);
  std::string path_;
  FormFilePlace form_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<PrinterWaits> waits_ = std::make_shared<PrinterWaits>();
  StopCheck stop_;
  int fd_ = -1;
  std::string cause_;
};

}  // namespace merivand
