// The program on this machine: its arguments, then the program itself on the
// controlling terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/this_machine.h"
#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: merivand [--help | --version]\n"
    "Keeps the particulars a driver needs after a traffic accident as a\n"
    "ready-to-print form, MeriVand.Txt, in the current directory.\n"
    "Keys: F1 enter the form, F3 print it, F5 eject the page, F7 print it as a QR\n"
    "code for a phone, F11 about, F9 quit. Up in a value: the one saved before.\n"
    "A key the terminal takes: add Shift, Ctrl or Alt, or click it on the key bar.\n"
    "The printer is MERIVAND_LPT1: 'cups' or 'cups:QUEUE' (the print spooler,\n"
    "UTF-8 text), a device, a file or '|command' (raw bytes). Unset: the\n"
    "spooler's default destination if a scheduler answers and has one, else\n"
    "/dev/lp0. No scheduler or an unknown queue is Device unavailable (68); a\n"
    "stopped queue or no answer in 20 s, Device timeout (24).\n";

// Writes the text to standard output and reports whether all of it reached
// the file: a full disk or a closed pipe is a failure, not a silent success.
bool WriteAll(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written) std::fprintf(stderr, "merivand: cannot write to standard output: %s\n", std::strerror(errno));
  return written;
}

// A bad command line: names the argument, then shows the usage.
int Refuse(const char* why, const char* argument) {
  std::fprintf(stderr, "merivand: %s argument '%s'\n", why, argument);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merivand;
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) return Refuse("unknown", argv[1]);
    if (argc > 2) return Refuse("unexpected", argv[2]);
    const std::string text = help ? std::string(kUsage) : std::string("merivand ") + MERIVAND_VERSION + "\n";
    return WriteAll(text) ? 0 : 1;
  }

  std::string error;
  const auto machine = ThisMachine::Open(error);
  if (!machine) {
    std::fprintf(stderr, "merivand: %s\n", error.c_str());
    return 1;
  }
  const ProgramEnd end = RunProgram(machine->platform());
  machine->Close(end);
  return end.exitCode;
}
