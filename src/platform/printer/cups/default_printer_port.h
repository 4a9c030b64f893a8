// The printer when MERIVAND_LPT1 is unset: the user's default destination as
// lp finds it when a scheduler answers and has one, else the device in the
// setting (/dev/lp0). Decided afresh at each page, so that a scheduler that
// was down at one print is used at the next, and start-up asks nobody.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/printer/cups/cups_port.h"
#include "platform/printer/printer_deadline.h"
#include "platform/printer/printer_setting.h"

namespace merivand {

class DefaultPrinterPort final : public PrinterPort {
 public:
  using Fallback = std::function<std::unique_ptr<PrinterPort>()>;
  // Whether the spooler has a default destination now, asked within the
  // setting's time-out.
  using SpoolerCheck = std::function<bool(std::chrono::milliseconds timeout, const StopCheck& stop)>;
  DefaultPrinterPort(PrinterSetting setting, Fallback fallback, SpoolerCheck hasDefault, StopCheck stop);
  ~DefaultPrinterPort() override;

  int Open() override;
  int Write(std::string_view bytes) override;
  void Close() override;
  std::string Cause() const override;
  std::string TakeNotice() override;
  void SetQuestions(PrinterQuestions* questions) override;
  void NamePage(std::string_view title) override;
  void Finish() override;
  bool TakesDrawing() override;
  int Draw(const DrawnPage& page) override;

  const PrinterSetting& setting() const { return setting_; }
  // The port the current page goes to; nullptr before the first output.
  const PrinterPort* chosen() const { return chosen_; }

 private:
  // Inside a page the choice stays: the page goes to one printer.
  bool PageOpen() const;
  void Choose();
  // Outside a page: the last choice is closed and the printer chosen anew.
  void ChooseForANewPage();

  PrinterSetting setting_;
  Fallback fallback_;
  SpoolerCheck hasDefault_;
  std::shared_ptr<PrinterWaits> waits_ = std::make_shared<PrinterWaits>();
  StopCheck stop_;
  PrinterQuestions* questions_ = nullptr;
  std::string pageName_;
  // Both are kept once made: a spooler job may still be ending.
  std::unique_ptr<CupsPort> spooler_;
  std::unique_ptr<PrinterPort> device_;
  PrinterPort* chosen_ = nullptr;
  // Chosen for the page that the next opening begins (by TakesDrawing);
  // a close forgets it.
  bool choiceAsked_ = false;
  // The device's page: open from its first byte to a form feed or the idle time.
  bool devicePage_ = false;
  PrinterClock::time_point lastDeviceWrite_{};
};

// Whether a scheduler is there (it may not answer within `timeout`) and
// has a default destination for this user, or the user named one.
bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop);

// The default port with `hasDefault` asked at each page instead of the spooler.
std::unique_ptr<PrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop,
                                                    DefaultPrinterPort::SpoolerCheck hasDefault);

}  // namespace merivand
