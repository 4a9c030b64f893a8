#include "platform/this_machine.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/start_up_needs.h"
#include "platform/posix/system_clock.h"
#include "platform/printer/printer_setting.h"
#include "platform/qrcode/qrencode_codes.h"
#include "platform/terminal/input_thread.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_report_reader.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo_keys.h"

namespace merivand {
namespace {

// How long start-up waits for a terminal that answers none of its questions.
constexpr int kReportWaitMs = 100;

// What differs between terminals: from terminfo, then what the terminal says
// of its cursor, so that the way out gives it back as it was. `decoder`
// reads the answers; keys typed meanwhile go to `typed`.
TerminalCapabilities AskCapabilities(TerminalSession& session, KeyDecoder& decoder, std::vector<TerminalInput>& typed) {
  TerminalCapabilities caps = TerminalCapabilities::FromTerminfo(session.term().c_str(), session.utf8());
  const bool askShape = caps.cursorStyle == TerminalCapabilities::CursorStyle::Decscusr;
  if (!askShape && !caps.whiteCursor) return caps;
  TerminalReport report = AskTerminal([&session](std::string_view bytes) { session.Write(bytes); }, session.fd(),
                                      TerminalQuestions(askShape, caps.whiteCursor), kReportWaitMs, decoder);
  caps.shapeAtStart = report.cursorShape;
  caps.cursorColourAtStart = report.cursorColour;
  typed = std::move(report.typed);
  return caps;
}

// Keeps the terminal's way back up to date with the screen, so that a
// signal handler can leave the shell's next line below what the program left.
class RestoringDisplay final : public Display {
 public:
  RestoringDisplay(TerminalDisplay& display, TerminalSession& session) : display_(display), session_(session) {}
  // The way back is set before a new grid goes out, so that a crash signal
  // during the write never clears a screen already shown as if it were
  // empty, and again only when the frame changed the terminal itself (its
  // size taken, a cursor shape sent).
  void Present(const CellScreen& screen) override {
    if (screen.Version() != version_) Publish(screen);
    display_.Present(screen);
    if (display_.HandBackVersion() != handBack_) Publish(screen);
  }
  void Beep() override { display_.Beep(); }
  void RequestRedraw() override { display_.RequestRedraw(); }

 private:
  TerminalDisplay& display_;
  TerminalSession& session_;
  std::uint64_t version_ = ~std::uint64_t{0};
  std::uint64_t handBack_ = ~std::uint64_t{0};

  void Publish(const CellScreen& screen) {
    version_ = screen.Version();
    handBack_ = display_.HandBackVersion();
    session_.SetRestoreSequence(display_.RestoreSequence(screen));
  }
};

// The form file's name in the program's directory: never a printer.
constexpr const char* kFormFileName = "MeriVand.Txt";

}  // namespace

struct ThisMachine::Parts {
  Parts(std::unique_ptr<TerminalSession> opened, const TerminalCapabilities& caps)
      : session(std::move(opened)),
        display([this](std::string_view bytes) { session->Write(bytes); }, caps,
                [this](std::string_view bytes) { session->WriteIfRoom(bytes); }),
        restoring(display, *session) {}

  std::unique_ptr<TerminalSession> session;
  TerminalDisplay display;
  RestoringDisplay restoring;
  Keyboard keyboard;
  SystemClock clock;
  PosixFileSystem files;
  std::unique_ptr<PrinterPort> printer;
  InputThread input;
  std::optional<Platform> platform;
};

ThisMachine::ThisMachine(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ThisMachine::~ThisMachine() {
  if (parts_) parts_->input.Stop();
}

std::unique_ptr<ThisMachine> ThisMachine::Open(std::string& error) {
  error = MissingForStartUp();
  if (!error.empty()) return nullptr;
  auto session = TerminalSession::Open(error);
  if (!session) return nullptr;
  // The C locale says nothing of the terminal: UTF-8 where the bytes are.
  const TypedText text = session->utf8()          ? TypedText::Utf8
                         : session->plainLocale() ? TypedText::Utf8ElseLatin1
                                                  : TypedText::Latin1;
  KeyDecoder decoder(TerminfoKeys::FromCurrentTerminal(), text);
  std::vector<TerminalInput> typed;
  const TerminalCapabilities caps = AskCapabilities(*session, decoder, typed);
  auto parts = std::make_unique<Parts>(std::move(session), caps);
  Parts& p = *parts;
  p.display.Start(p.session->rows(), p.session->cols());
  // A signal before the first frame still gives the keypad and the cursor back.
  p.session->SetRestoreSequence(p.display.RestoreSequence(CellScreen()));
  const char* printerSetting = std::getenv("MERIVAND_LPT1");
  PrinterSurroundings around{{".", kFormFileName},
                             [&keyboard = p.keyboard] { return keyboard.Stop() != StopReason::None; }};
  p.printer = MakePrinterPort(printerSetting != nullptr ? printerSetting : "", around);
  // The flow reads the terminal itself while it waits: one wake-up a key.
  p.keyboard.SetWaiter(&p.input.FlowWaiter());
  p.input.Start(*p.session, p.keyboard, p.display, std::move(decoder), std::move(typed));
  p.platform.emplace(
      Platform{p.restoring, p.keyboard, p.clock, p.files, *p.printer, TerminalSession::Interactive(), "."});
  p.platform->qrCodes = &QrencodeCodes::Shared();
  return std::unique_ptr<ThisMachine>(new ThisMachine(std::move(parts)));
}

Platform& ThisMachine::platform() { return *parts_->platform; }

void ThisMachine::Close(const ProgramEnd& end) {
  // The terminal first: should giving it back hang (a terminal that is not
  // being read), the keyboard thread still ends the process on a signal.
  parts_->session->Restore();
  // Then the printer's last job, for 2 s at most, the keyboard thread still
  // there to end the process on a signal.
  parts_->printer->Finish();
  parts_->input.Stop();
  if (end.signal != 0) TerminalSession::EndBySignal(end.signal);
}

}  // namespace merivand
