// The printer when MERIVAND_LPT1 is unset: the spooler's default destination
// when a scheduler answers and has one, else the fallback (/dev/lp0). Decided
// at the first print, so that start-up asks nobody and loads nothing.
#pragma once

#include <functional>
#include <memory>

#include "platform/printer/platform_printer_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

class DefaultPrinterPort final : public PlatformPrinterPort {
 public:
  using Fallback = std::function<std::unique_ptr<PlatformPrinterPort>()>;
  DefaultPrinterPort(PrinterSetting setting, Fallback fallback, StopCheck stop);

  int Open() override { return Chosen().Open(); }
  int Write(std::string_view bytes) override { return Chosen().Write(bytes); }
  void Close() override {
    if (chosen_) chosen_->Close();
  }
  void Finish() override {
    if (chosen_) chosen_->Finish();
  }

  const PrinterSetting& setting() const { return setting_; }

 private:
  PlatformPrinterPort& Chosen();
  PrinterSetting setting_;
  Fallback fallback_;
  StopCheck stop_;
  std::unique_ptr<PlatformPrinterPort> chosen_;
};

// Whether a scheduler answers within `timeout` and has a default destination
// (the user's own choice first, as every spooler client sees it).
bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop);

}  // namespace merivand
