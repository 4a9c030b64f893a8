// The program on this machine: its arguments, then the program itself on the
// controlling terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/this_machine.h"
#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: merivand [OPTION]\n"
    "Keeps the particulars a driver needs after a traffic accident as a\n"
    "ready-to-print form, MeriVand.Txt, in the current directory.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and the licence and exit\n"
    "\n"
    "Keys: F1 enter the form, F3 print it, F5 eject the page, F7 print it as a QR\n"
    "code for a phone, F11 about, F9 quit. Up in a value: the one saved before.\n"
    "A key the terminal takes: add Shift, Ctrl or Alt, or click it on the key bar.\n"
    "The printer is MERIVAND_LPT1: 'cups' or 'cups:QUEUE' (the print spooler,\n"
    "UTF-8 text), a device, a file or '|command' (raw bytes). Unset: the\n"
    "spooler's default destination if a scheduler answers and has one, else\n"
    "/dev/lp0. No scheduler or an unknown queue is Device unavailable (68); a\n"
    "stopped queue or no answer in 20 s, Device timeout (24).\n"
    "\n"
    "Report problems as README.md says under 'Reporting problems'; the package\n"
    "installs it in /usr/share/doc/merivand.\n";

constexpr const char* kLicence =
    "Copyright (C) 2026 The MeriVand authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum class Request { kRun, kHelp, kVersion };

struct Option {
  std::string_view name;
  char letter;
  Request request;
};
constexpr Option kOptions[] = {{"help", 'h', Request::kHelp}, {"version", 'V', Request::kVersion}};

// What the command line asks for, or what is wrong with it.
struct CommandLine {
  Request request = Request::kRun;
  std::string complaint;
};

// Read as GNU programs read theirs: options left to right, the first help or
// version acts at once, a long option may be shortened while it stays
// unambiguous, short ones may be grouped (-hV), and "--" ends the options.
// The program takes no operands.
CommandLine ReadCommandLine(int argc, char** argv) {
  const char* operand = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options || arg.size() < 2 || arg[0] != '-') {
      if (operand == nullptr) operand = argv[i];
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg[1] != '-') {
      // Of a group, the first letter decides: each option here ends the reading.
      for (const Option& o : kOptions) {
        if (o.letter == arg[1]) return {o.request, {}};
      }
      return {Request::kRun, "unknown option '-" + std::string(1, arg[1]) + "'"};
    }
    const std::string_view body = arg.substr(2);
    const std::string_view name = body.substr(0, body.find('='));
    const Option* found = nullptr;
    int matches = 0;
    for (const Option& o : kOptions) {
      if (o.name == name) {
        found = &o;
        matches = 1;
        break;
      }
      if (!name.empty() && o.name.starts_with(name)) {
        found = &o;
        ++matches;
      }
    }
    if (matches == 0) return {Request::kRun, "unknown option '" + std::string(arg) + "'"};
    if (matches > 1) return {Request::kRun, "option '" + std::string(arg) + "' is ambiguous"};
    if (name.size() != body.size()) {
      return {Request::kRun, "option '--" + std::string(found->name) + "' doesn't allow an argument"};
    }
    return {found->request, {}};
  }
  if (operand != nullptr) return {Request::kRun, "extra operand '" + std::string(operand) + "'"};
  return {};
}

// Writes the text to standard output and reports whether all of it reached
// the file: a full disk or a closed pipe is a failure, not a silent success.
bool WriteAll(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written) std::fprintf(stderr, "merivand: cannot write to standard output: %s\n", std::strerror(errno));
  return written;
}

// A bad command line: one line on what is wrong, one on where the usage is.
int Refuse(const std::string& complaint) {
  std::fprintf(stderr, "merivand: %s\nTry 'merivand --help' for more information.\n", complaint.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merivand;
  const CommandLine command = ReadCommandLine(argc, argv);
  if (!command.complaint.empty()) return Refuse(command.complaint);
  if (command.request != Request::kRun) {
    const std::string text = command.request == Request::kHelp
                                 ? std::string(kUsage)
                                 : std::string("merivand ") + MERIVAND_VERSION + "\n" + kLicence;
    return WriteAll(text) ? 0 : 1;
  }

  // Running short of memory or threads on the way is one line and exit 1,
  // after the machine (the terminal first) is given back by the unwinding.
  try {
    std::string error;
    const auto machine = ThisMachine::Open(error);
    if (!machine) {
      std::fprintf(stderr, "merivand: %s\n", error.c_str());
      return 1;
    }
    const ProgramEnd end = RunProgram(machine->platform());
    machine->Close(end);
    return end.exitCode;
  } catch (const std::bad_alloc&) {
    std::fputs("merivand: out of memory\n", stderr);
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "merivand: %s\n", failure.what());
  }
  return 1;
}
