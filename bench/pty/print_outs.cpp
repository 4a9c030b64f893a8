// F3 and F7 to a text printer file and to a PDF printer file: each until the
// main screen is back after the print-out's restart, the PDF file replaced by
// then. The PDF file's first page maps cairo: the resident memory after it.
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "pty/measures.h"
#include "pty/proc_stats.h"
#include "pty/program_run.h"

namespace merivand::bench {

namespace {

constexpr int kWarmUps = 2;
const std::string_view kF7 = testing::XtermKey("F7");

// A form of realistic particulars, accents included.
constexpr const char* kForm =
    "                Your Name: Jos\x82 M\x81ller-L\xa2pez\r\n"
    "             Your Address: Hauptstra\xe1"
    "e 12\r\n"
    "                         : c/o Weiss\r\n"
    "            City, ST  Zip: Z\x81rich, ZH  8000\r\n"
    "                    Phone: +41 44 000 00 00\r\n"
    "        Insurance Company: Assurance Mutuelle du Lac\r\n"
    "  Insurance Company Phone: +41 44 111 11 11\r\n"
    "                      Fax: \r\n"
    "           Policy Number : POL-0001-2026\r\n"
    "                 Car Make: Citro\x89n C4\r\n"
    "          License Plate #: ZH 123 456\r\n"
    "       Driver's License #: CH-99-000000\r\n";

// Key until the restarted main screen; an empty error when all went well.
std::string Time(PtyProcess& program, std::string_view key, int tries, Stats& stats) {
  std::vector<double> micros;
  std::string text;
  for (int i = 0; i < kWarmUps + tries; ++i) {
    program.Discard(std::chrono::milliseconds(20));
    const Clock::time_point t0 = Clock::now();
    program.Send(key);
    if (!program.ReadUntil(t0 + std::chrono::seconds(10), KeyBarShown, text)) return "no main screen within 10 s";
    if (i >= kWarmUps) micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  stats = Summarize(micros);
  return {};
}

}  // namespace

PrintFigures MeasurePrintOuts(const Setup& setup, int tries) {
  PrintFigures result;
  std::ofstream(setup.directory + "/MeriVand.Txt", std::ios::binary) << kForm;
  for (const bool pdf : {false, true}) {
    SpawnOptions options = TerminalFor({setup.program}, setup.directory);
    options.env.push_back("MERIVAND_LPT1=" + setup.directory + (pdf ? "/printout.pdf" : "/printout.txt"));
    const auto program = SpawnToMainScreen(options, result.error);
    if (!program) return result;
    std::string error = Time(*program, kF3, tries, pdf ? result.f3Pdf : result.f3Text);
    if (error.empty()) error = Time(*program, kF7, tries, pdf ? result.f7Pdf : result.f7Text);
    if (pdf) result.residentKiB = ResidentKiB(program->Pid());
    if (error.empty()) error = QuitError(*program);
    if (!error.empty()) {
      result.error = (pdf ? "the PDF file: " : "the text file: ") + error;
      program->Kill();
      return result;
    }
  }
  return result;
}

}  // namespace merivand::bench
