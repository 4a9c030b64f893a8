// The whole-program measurements: the program and its peer idle side by side,
// the pty's round trip, the latency of F1 and F5, and the start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace merivand::bench {

struct Setup {
  std::string program;        // the program's binary
  std::string peer;           // the peer clock's binary; empty: not measured
  std::string echoPeer;       // the peer input box's binary (whiptail); empty: not measured
  std::string directory;      // a scratch directory for the program's files
  std::string spoolerSocket;  // a private print scheduler with the raw queue "bench"; empty: none
  std::string spoolerJobs;    // where that queue's jobs arrive
  std::string spoolerLog;     // the scheduler's error log, where it says a job is queued
  int spoolerQueues = 0;      // how many queues it has
  std::string printerFile() const { return directory + "/printer.out"; }
};

// Microseconds.
struct Stats {
  int count = 0;
  double median = 0;
  double p90 = 0;
};
Stats Summarize(std::vector<double> values);

struct IdleFigures {
  bool ok = false;
  std::string error;
  double seconds = 0;     // the window actually measured
  double cpuPercent = 0;  // utime + stime over the window, % of one core
  bool haveSched = false;
  double cpuPercentSched = 0;   // the same from the scheduler's nanosecond count
  double bytesPerSecond = 0;    // read from the master in the window
  double wakeupsPerSecond = 0;  // context switches of every thread
  std::uint64_t peakKiB = 0;
};

struct IdlePair {
  IdleFigures program;
  IdleFigures peer;
};
IdlePair MeasureIdle(const Setup& setup, double seconds);

// One byte through the pty to a raw `cat` and back.
Stats MeasureRoundTrip(int tries, std::string& error);

struct KeyFigures {
  std::string error;
  Stats f1;  // F1 until the entry screen is complete, cursor shown
  Stats f5;  // F5 until the form feed is in the printer file
  std::uint64_t peakKiB = 0;
};
KeyFigures MeasureKeys(const Setup& setup, int tries);

struct EchoFigures {
  std::string error;
  std::string peerError;
  std::string roundTripError;
  Stats program;    // a letter typed in a value until the first byte of its echo
  Stats peer;       // the same in the peer's input box
  Stats roundTrip;  // the same through a raw cat, typed in turn with the other two
  // Each letter's echo in round trips of the letter to the cat beside it, the median.
  double programTrips = 0;
  double peerTrips = 0;
  double wakeupsPerKey = 0;  // context switches of all the program's threads, per letter
  double peerWakeupsPerKey = 0;
};
// `keys` letters to each, one to each in turn.
EchoFigures MeasureKeyEcho(const Setup& setup, int keys);

struct StartFigures {
  std::string error;
  Stats start;  // spawn until the key bar and the clock are shown
  std::uint64_t peakKiB = 0;
};
StartFigures MeasureStartUp(const Setup& setup, int runs);

struct SpoolerFigures {
  std::string error;
  std::uint64_t residentKiB = 0;  // VmRSS once the job has reached the spooler
  std::uint64_t peakKiB = 0;
  int queues = 0;  // on the scheduler
  Stats f3;        // F3 until the scheduler has queued the job
  Stats lp;        // lp started until the scheduler has queued its job
};
// Forms printed with MERIVAND_LPT1=cups:bench, F3 then F5, beside lp to the
// same queue: the time to the job queued, as the scheduler's log says; the
// resident memory after the first (the spooler's client library is loaded
// only then).
SpoolerFigures MeasureSpoolerPrint(const Setup& setup);

struct LongLineFigures {
  std::string error;
  std::uint64_t peakKiB = 0;  // VmHWM once the print-out has ended
  double seconds = 0;         // F3 until the print-out's last byte
};
// A form file of one 300 MB line without a line end, printed with F3.
LongLineFigures MeasureLongLinePrint(const Setup& setup);

struct PrintFigures {
  std::string error;
  // The key until the print-out has reached the file.
  Stats f3Text, f7Text;           // to a text printer file
  Stats f3Pdf, f7Pdf;             // to a PDF printer file, drawn and replaced by then
  std::uint64_t residentKiB = 0;  // VmRSS after the PDF print-outs (cairo mapped)
};
// A realistic form printed with F3 and then F7, in `tries` sessions of their
// own, to a text printer file and to one that ends in .pdf.
PrintFigures MeasurePrintOuts(const Setup& setup, int tries);

}  // namespace merivand::bench
