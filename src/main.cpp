// The program on this machine: the controlling terminal, the system clock,
// the current directory and the printer named by MERIVAND_LPT1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/file_system.h"
#include "services/key_decoder.h"
#include "services/printer_port.h"
#include "services/terminal_display.h"
#include "services/terminal_session.h"
#include "services/terminfo_keys.h"
#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: merivand [--help | --version]\n"
    "Keeps the particulars a driver needs after a traffic accident as a\n"
    "ready-to-print form, MeriVand.Txt, in the current directory.\n"
    "Keys: F1 enter the form, F3 print it, F5 eject the page, F11 about, F9 quit.\n"
    "The printer is MERIVAND_LPT1: a device (default /dev/lp0), a file, or '|command'.\n";

// Keeps the terminal's way back up to date with the screen, so that a
// signal handler can leave the shell's next line below what the program left.
class RestoringDisplay final : public merivand::Display {
 public:
  RestoringDisplay(merivand::TerminalDisplay& display, merivand::TerminalSession& session)
      : display_(display), session_(session) {}
  void Present(const merivand::CellScreen& screen) override {
    display_.Present(screen);
    if (screen.Version() != version_) {
      version_ = screen.Version();
      session_.SetRestoreSequence(display_.RestoreSequence(screen));
    }
  }
  void Beep() override { display_.Beep(); }
  void RequestRedraw() override { display_.RequestRedraw(); }

 private:
  merivand::TerminalDisplay& display_;
  merivand::TerminalSession& session_;
  std::uint64_t version_ = ~std::uint64_t{0};
};

}  // namespace

int main(int argc, char** argv) {
  using namespace merivand;
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("merivand %s\n", MERIVAND_VERSION);
      return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string error;
  const auto session = TerminalSession::Open(error);
  if (!session) {
    std::fprintf(stderr, "merivand: %s\n", error.c_str());
    return 1;
  }
  TerminalDisplay display([&session](std::string_view bytes) { session->Write(bytes); },
                          TerminalCapabilities::FromTerminfo(session->term().c_str(), session->utf8()));
  display.Start(session->rows(), session->cols());
  RestoringDisplay restoring(display, *session);

  Keyboard keyboard;
  SystemClock clock;
  PosixFileSystem files;
  const char* printerSetting = std::getenv("MERIVAND_LPT1");
  const auto printer = MakePrinterPort(printerSetting != nullptr ? printerSetting : "");
  session->StartInput(keyboard, display, KeyDecoder(TerminfoKeys::FromCurrentTerminal(), session->utf8()));

  Platform platform{restoring, keyboard, clock, files, *printer, TerminalSession::Interactive(), "."};
  const ProgramEnd end = RunProgram(platform);

  session->StopInput();
  session->Restore();
  if (end.signal != 0) TerminalSession::EndBySignal(end.signal);
  return end.exitCode;
}
