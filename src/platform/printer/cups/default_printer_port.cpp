/*
 * Sends a page either to the spooler's port or to a fallback device, and keeps to that choice
 * while the page is open. Open and TakesDrawing choose anew between pages; Write and Draw choose
 * only when nothing has been chosen yet, so a new page must begin with one of the first two. Each
 * port is built when first needed and then kept, so the questions and the page name are stored
 * here for a port made later.
 */
#include "platform/printer/cups/default_printer_port.h"

#include <utility>

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_destination.h"
#include "platform/printer/cups/cups_library.h"
#include "platform/printer/device_port.h"

namespace merivand {

// Joined reads waits_, which must therefore stay declared before stop_: members are initialised in
// the order of their declaration.
DefaultPrinterPort::DefaultPrinterPort(PrinterSetting setting, Fallback fallback, SpoolerCheck hasDefault,
                                       StopCheck stop)
    : setting_(std::move(setting)),
      fallback_(std::move(fallback)),
      hasDefault_(std::move(hasDefault)),
      stop_(PrinterWaits::Joined(std::move(stop), waits_)) {}

DefaultPrinterPort::~DefaultPrinterPort() = default;

bool DefaultPrinterPort::PageOpen() const {
  if (chosen_ == nullptr) return false;
  if (chosen_ == spooler_.get()) return spooler_->PageOpen();
  // With an idle time of 5000 ms, a device page last written 4999 ms ago is still open; at 5000 ms
  // it is over, even without a form feed.
  return devicePage_ && PrinterClock::now() - lastDeviceWrite_ < setting_.idle;
}

void DefaultPrinterPort::Choose() {
  if (hasDefault_(setting_.timeout, stop_)) {
    if (!spooler_) {
      spooler_ = std::make_unique<CupsPort>("", setting_.idle, setting_.timeout, stop_);
      spooler_->SetQuestions(questions_);
      spooler_->NamePage(pageName_);
    }
    chosen_ = spooler_.get();
    return;
  }
  if (!device_) {
    device_ = fallback_();
    device_->SetQuestions(questions_);
  }
  chosen_ = device_.get();
}

void DefaultPrinterPort::ChooseForANewPage() {
  if (PageOpen()) return;
  // The last choice's channel is closed before another is taken.
  if (chosen_ != nullptr) chosen_->Close();
  Choose();
}

int DefaultPrinterPort::Open() {
  // Reading the flag also clears it, so one TakesDrawing spares one choice. Either way chosen_ is
  // set by the next line.
  if (!std::exchange(choiceAsked_, false)) ChooseForANewPage();
  return chosen_->Open();
}

bool DefaultPrinterPort::TakesDrawing() {
  ChooseForANewPage();
  // The card that follows goes where this choice went: the scheduler is not
  // asked twice, which a scheduler that does not answer would make twice as long.
  choiceAsked_ = true;
  return chosen_->TakesDrawing();
}

int DefaultPrinterPort::Draw(const DrawnPage& page) {
  if (chosen_ == nullptr) Choose();
  return chosen_->Draw(page);
}

int DefaultPrinterPort::Write(std::string_view bytes) {
  if (chosen_ == nullptr) Choose();
  const int result = chosen_->Write(bytes);
  if (chosen_ == device_.get() && !bytes.empty()) {
    // Only the last byte counts: "A\f" ends the page, "A\fB" leaves one open. An empty write
    // changes nothing, and back() may not be called on it.
    devicePage_ = bytes.back() != '\f';
    lastDeviceWrite_ = PrinterClock::now();
  }
  return result;
}

void DefaultPrinterPort::Close() {
  choiceAsked_ = false;
  // devicePage_ is left alone, so opening again within the idle time goes on with the same device.
  if (chosen_ != nullptr) chosen_->Close();
}

std::string DefaultPrinterPort::Cause() const { return chosen_ != nullptr ? chosen_->Cause() : std::string(); }

std::string DefaultPrinterPort::TakeNotice() { return chosen_ != nullptr ? chosen_->TakeNotice() : std::string(); }

void DefaultPrinterPort::SetQuestions(PrinterQuestions* questions) {
  questions_ = questions;
  if (spooler_) spooler_->SetQuestions(questions);
  if (device_) device_->SetQuestions(questions);
  waits_->Set(questions);
}

void DefaultPrinterPort::NamePage(std::string_view title) {
  pageName_ = title;
  if (spooler_) spooler_->NamePage(title);
}

void DefaultPrinterPort::Finish() {
  // Both ports are finished, not just the chosen one: earlier pages may have gone to the other.
  if (spooler_) spooler_->Finish();
  if (device_) device_->Finish();
}

bool SpoolerHasDefaultDestination(std::chrono::milliseconds timeout, const StopCheck& stop) {
  const CupsLibrary* cups = CupsLibrary::Get();
  if (cups == nullptr) return false;
  CupsConnection connection(*cups, timeout, stop);
  if (!connection.Open()) return false;
  CupsDestination found;
  // A default the user named that the scheduler lacks is the spooler's to
  // report; so is a scheduler that does not answer: a page never goes to the
  // device behind the user's back while a scheduler is there.
  return FindDestination(connection, "", found) != DestinationLookup::NoDefault;
}

std::unique_ptr<PrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop,
                                                    DefaultPrinterPort::SpoolerCheck hasDefault) {
  // The lambda holds copies of the setting and the stop check, because it runs only when the
  // device is first chosen, after this call has returned.
  return std::make_unique<DefaultPrinterPort>(
      setting, [setting, stop] { return std::make_unique<DevicePort>(setting.target, setting.timeout, stop); },
      std::move(hasDefault), stop);
}

std::unique_ptr<PrinterPort> MakeDefaultPrinterPort(const PrinterSetting& setting, StopCheck stop) {
  return MakeDefaultPrinterPort(setting, std::move(stop), SpoolerHasDefaultDestination);
}

}  // namespace merivand
