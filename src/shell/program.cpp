#include "shell/program.h"

#include "console/reports.h"
#include "session/session.h"
#include "session/transfers.h"
#include "shell/main_screen.h"
#include "shell/printer_password.h"
#include "shell/startup.h"

namespace merivand {

namespace {

constexpr int kUntrappedErrorExit = 255;
constexpr int kHangUpExit = 129;

enum class Next { StartUp, MainScreen, ErrorHandler };

// RestartProgram, steps 1 to 6: everything closed and dropped; the screen,
// the cursor, the colour and the keyboard buffer stay as they are.
void PrepareRestart(Session& s) {
  s.io.CloseEverythingQuietly();
  s.events.Reset();
  s.errorHandler = nullptr;
  s.lastError = 0;
  s.lastCause.clear();
  s.state = ModuleState{};
}

// EndProgram and the reports: every channel closed, the printer's included;
// what is still pending there is the platform's to finish.
ProgramEnd Finish(Session& s, int exitCode, int signal = 0) {
  s.io.CloseEverythingQuietly();
  s.io.Flush();
  return {exitCode, signal};
}

// F9 where no screen shows it: the end QuitProgram makes, the screen
// cleared in light grey on black and exit code 0, written on the grid
// directly, since every step would stop again.
ProgramEnd FinishAsQuit(Session& s) {
  CellScreen& screen = s.io.Screen();
  screen.SetColour(7, 0);
  screen.Clear();
  return Finish(s, 0);
}

}  // namespace

ProgramEnd RunProgram(Platform& platform, ProgramOptions options) {
  Runtime io(platform);
  Session s(io, options.hasF11F12);
  io.SetGate(&s.events);
  platform.keyboard.SetInterceptor(&s.events);
  // What the printer asks is asked on this screen, for as long as the run lasts.
  PrinterPassword password(s);
  platform.printer.SetQuestions(&password);
  struct Detach {
    Keyboard& keyboard;
    PrinterPort& printer;
    ~Detach() {
      keyboard.SetInterceptor(nullptr);
      printer.SetQuestions(nullptr);
    }
  } detach{platform.keyboard, platform.printer};

  Next next = Next::StartUp;
  for (;;) {
    try {
      if (next == Next::ErrorHandler) {
        // A printer output of several steps at once (a framed line) meets
        // its error outside a step: the key that ended its wait acts first.
        io.TakePrinterInterruption();
        s.events.SetErrorHandler(ErrorHandlerState::Running);
        // It always ends in the resume at the main screen.
        s.errorHandler(s);
      }
      if (next == Next::StartUp) StartUp(s);
      ShowMainScreen(s);
    } catch (const RestartRequest&) {
      PrepareRestart(s);
      next = Next::StartUp;
    } catch (const ResumeRequest&) {
      // The resume: the error handler waits again; every context is dropped,
      // and the events of abandoned handlers stay stopped.
      s.lastError = 0;
      s.lastCause.clear();
      s.events.SetErrorHandler(ErrorHandlerState::Waiting);
      s.events.DiscardContexts();
      next = Next::MainScreen;
    } catch (const RunTimeError& error) {
      s.lastError = error.number;
      s.lastCause = error.cause;
      s.events.DiscardContexts();
      if (s.events.ErrorHandler() != ErrorHandlerState::Waiting) {
        ShowErrorReport(io, error);
        return Finish(s, kUntrappedErrorExit);
      }
      next = Next::ErrorHandler;
    } catch (const EndRequest&) {
      return Finish(s, 0);
    } catch (const BreakRequest&) {
      ShowBreakReport(io);
      return Finish(s, 0);
    } catch (const StopRequest& stop) {
      if (stop.reason == StopReason::Quit) return FinishAsQuit(s);
      // A hang-up ends like the hang-up signal would, without raising it.
      if (stop.reason == StopReason::HangUp) return Finish(s, kHangUpExit);
      return Finish(s, 128 + stop.signal, stop.signal);
    }
  }
}

}  // namespace merivand
