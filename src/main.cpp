// The program on this machine: its arguments, then the program itself on the
// controlling terminal.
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
    "Keys: F1 enter the form, F3 print it, F5 eject the page, F11 about, F9 quit.\n"
    "A key the terminal takes: add Shift, Ctrl or Alt, or click it on the key bar.\n"
    "The printer is MERIVAND_LPT1: 'cups' or 'cups:QUEUE' (the print spooler, UTF-8 text),\n"
    "a device, a file or '|command' (raw bytes). Unset: the spooler's default destination\n"
    "if a scheduler answers and has one, else /dev/lp0. No scheduler or an unknown queue\n"
    "is Device unavailable (68); a stopped queue or no answer in 20 s, Device timeout (24).\n";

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
  const auto machine = ThisMachine::Open(error);
  if (!machine) {
    std::fprintf(stderr, "merivand: %s\n", error.c_str());
    return 1;
  }
  const ProgramEnd end = RunProgram(machine->platform());
  machine->Close(end);
  return end.exitCode;
}
