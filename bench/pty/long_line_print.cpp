// The peak memory of printing a form file of one 300 MB line without a line
// end: F3 prints it to a named pipe that the benchmark drains, so that the
// print-out's end is seen, and the peak resident memory is read then.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"
#include "support/form_layout.h"

namespace merivand::bench {

namespace {

constexpr std::uint64_t kLineBytes = 300ULL * 1000 * 1000;

bool WriteLongForm(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(1 << 20, 'x');
  for (std::uint64_t written = 0; written < kLineBytes; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kLineBytes - written)));
  }
  return static_cast<bool>(out);
}

}  // namespace

LongLineFigures MeasureLongLinePrint(const Setup& setup) {
  LongLineFigures result;
  const std::string form = setup.directory + "/MeriVand.Txt";
  const std::string pipe = setup.directory + "/printer.fifo";
  struct Cleanup {
    std::string form, pipe;
    ~Cleanup() {
      ::unlink(form.c_str());
      ::unlink(pipe.c_str());
    }
  } cleanup{form, pipe};
  if (!WriteLongForm(form)) {
    result.error = "cannot write the 300 MB form";
    return result;
  }
  if (::mkfifo(pipe.c_str(), 0600) != 0) {
    result.error = "cannot make the printer's pipe";
    return result;
  }
  // Open before the program's first print: a pipe nobody reads is no printer.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader < 0) {
    result.error = "cannot open the printer's pipe";
    return result;
  }
  struct CloseReader {
    int fd;
    ~CloseReader() { ::close(fd); }
  } closeReader{reader};
  SpawnOptions options = TerminalFor({setup.program}, setup.directory);
  options.env.push_back("MERIVAND_LPT1=" + pipe);
  const auto program = SpawnToMainScreen(options, result.error);
  if (!program) return result;
  const auto started = Clock::now();
  program->Send(kF3);
  const auto deadline = started + std::chrono::seconds(120);
  std::string last;
  std::uint64_t printed = 0;
  std::string buffer(1 << 16, '\0');
  while (printed < kLineBytes || !last.ends_with(testing::PrintoutTail())) {
    if (Clock::now() > deadline) {
      result.error = "the print-out did not end within 120 s";
      program->Kill();
      return result;
    }
    const ssize_t got = ::read(reader, buffer.data(), buffer.size());
    if (got <= 0) {
      PollUntil({reader, program->Master()}, Clock::now() + std::chrono::milliseconds(20));
      std::string screen;
      program->Drain(screen);
      continue;
    }
    printed += static_cast<std::uint64_t>(got);
    last.append(buffer.data(), static_cast<std::size_t>(got));
    if (last.size() > 4096) last.erase(0, last.size() - 4096);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  result.peakKiB = PeakResidentKiB(program->Pid());
  result.error = QuitError(*program);
  return result;
}

}  // namespace merivand::bench
