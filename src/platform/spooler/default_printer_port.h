// The printer when MERIVAND_LPT1 is unset: the spooler's default destination
// when a scheduler answers and has one, else the fallback (/dev/lp0). Decided
// at the first print, so that start-up asks nobody and loads nothing.
#pragma once

#include <functional>
#include <memory>

#include "platform/posix/printer_wait.h"
#include "services/printer_port.h"

namespace merivand {

class DefaultPrinterPort final : public PrinterPort {
 public:
  using Fallback = std::function<std::unique_ptr<PrinterPort>()>;
  DefaultPrinterPort(Fallback fallback, StopCheck stop);

  int Open() override { return Chosen().Open(); }
  int Write(std::string_view bytes) override { return Chosen().Write(bytes); }
  void Close() override {
    if (chosen_) chosen_->Close();
  }
  void Finish() override {
    if (chosen_) chosen_->Finish();
  }

 private:
  PrinterPort& Chosen();
  Fallback fallback_;
  StopCheck stop_;
  std::unique_ptr<PrinterPort> chosen_;
};

}  // namespace merivand
