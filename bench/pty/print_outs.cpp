// F3, then F7, to a text printer file and to a PDF printer file: each until
// the print-out has reached the file (its last line appended, or the PDF file
// replaced for the last time), in sessions of their own, as a user has them:
// the first page of a PDF file loads cairo. The resident memory after it.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"
#include "support/form_layout.h"

namespace merivand::bench {

namespace {

const std::string_view kF7 = testing::XtermKey("F7");

// A form of realistic particulars, accents included (code page 437), in the
// form file's own layout: F7 reads the values by it.
std::string RealisticForm() {
  return testing::FormFile({"Jos\x82 M\x81ller-L\xa2pez",
                            "Hauptstra\xe1"
                            "e 12",
                            "c/o Weiss", "Z\x81rich, ZH  8000", "+41 44 000 00 00", "Assurance Mutuelle du Lac",
                            "+41 44 111 11 11", "", "POL-0001-2026", "Citro\x89n C4", "ZH 123 456", "CH-99-000000"});
}

// What a print-out has done to the printer file so far: the text file's
// size, or how often the PDF file was replaced (a new file renamed over it).
class PrinterFileWatch {
 public:
  PrinterFileWatch(const std::string& directory, std::string name, bool pdf) : name_(std::move(name)), pdf_(pdf) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, directory.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
    path_ = directory + "/" + name_;
  }
  ~PrinterFileWatch() {
    if (fd_ >= 0) close(fd_);
  }
  PrinterFileWatch(const PrinterFileWatch&) = delete;
  PrinterFileWatch& operator=(const PrinterFileWatch&) = delete;

  int fd() const { return fd_; }
  long long Progress() {
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(fd_, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) ++replaced_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (pdf_) return replaced_;
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  }

 private:
  std::string name_;
  std::string path_;
  bool pdf_;
  int fd_ = -1;
  long long replaced_ = 0;
};

// The key until the print-out has done to the file what the first one did:
// `delta`, learnt when negative (once nothing more happened for 300 ms). The
// time in microseconds; negative, with `error` set, when it failed.
double Time(PtyProcess& program, std::string_view key, PrinterFileWatch& watch, long long& delta, std::string& error) {
  program.Discard(std::chrono::milliseconds(20));
  const long long before = watch.Progress();
  const Clock::time_point t0 = Clock::now();
  program.Send(key);
  if (delta < 0) {
    long long seen = before;
    Clock::time_point last = t0;
    while (Clock::now() - last < std::chrono::milliseconds(300)) {
      PollUntil({watch.fd(), program.Master()}, last + std::chrono::milliseconds(300));
      program.Discard(std::chrono::microseconds(1));
      if (const long long now = watch.Progress(); now != seen) {
        seen = now;
        last = Clock::now();
      }
    }
    delta = seen - before;
    if (delta <= 0) error = "the first print-out left the file as it was";
    return delta <= 0 ? -1 : 0;
  }
  while (watch.Progress() < before + delta) {
    if (Clock::now() - t0 > std::chrono::seconds(10)) {
      error = "the print-out not done within 10 s";
      return -1;
    }
    PollUntil({watch.fd(), program.Master()}, t0 + std::chrono::seconds(10));
    program.Discard(std::chrono::microseconds(1));
  }
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  // The restart after it.
  program.Discard(std::chrono::milliseconds(50));
  return micros;
}

}  // namespace

PrintFigures MeasurePrintOuts(const Setup& setup, int tries) {
  PrintFigures result;
  std::ofstream(setup.directory + "/MeriVand.Txt", std::ios::binary) << RealisticForm();
  for (const bool pdf : {false, true}) {
    const std::string name = pdf ? "printout.pdf" : "printout.txt";
    PrinterFileWatch watch(setup.directory, name, pdf);
    if (watch.fd() < 0) {
      result.error = "cannot watch the printer file";
      return result;
    }
    // A session as a user has one: start, F3, F7, F9; the first learns what
    // each print-out does to the file.
    long long f3Delta = -1;
    long long f7Delta = -1;
    std::vector<double> f3;
    std::vector<double> f7;
    for (int run = 0; run <= tries; ++run) {
      std::remove((setup.directory + "/" + name).c_str());
      SpawnOptions options = TerminalFor({setup.program}, setup.directory);
      options.env.push_back("MERIVAND_LPT1=" + setup.directory + "/" + name);
      const auto program = SpawnToMainScreen(options, result.error);
      if (!program) return result;
      std::string error;
      const double printed = Time(*program, kF3, watch, f3Delta, error);
      const double carded = printed < 0 ? -1 : Time(*program, kF7, watch, f7Delta, error);
      if (pdf && run == tries) result.residentKiB = ResidentKiB(program->Pid());
      if (error.empty()) error = QuitError(*program);
      if (!error.empty()) {
        result.error = (pdf ? "the PDF file: " : "the text file: ") + error;
        program->Kill();
        return result;
      }
      if (run == 0) continue;
      f3.push_back(printed);
      f7.push_back(carded);
    }
    (pdf ? result.f3Pdf : result.f3Text) = Summarize(f3);
    (pdf ? result.f7Pdf : result.f7Text) = Summarize(f7);
  }
  return result;
}

}  // namespace merivand::bench
