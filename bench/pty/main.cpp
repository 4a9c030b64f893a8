// Measures the whole program in pseudo-terminals, beside the peer clock and
// the pty's own round trip, and prints every figure, the headless ones
// included, in one table with its target.
//
//   merivand_ptybench [--peer PATH] [--echo-peer PATH] [--headless FIGURES]
//                     [--json FILE] [--idle-seconds N] [--tries N] [--runs N]
//                     [--keys N] [--program PATH]
//
// --echo-peer: the input box the key echo is measured beside (whiptail);
// --program: another build of the program (an older one, say) in place of this one.
//
// The print to the spooler goes to a private scheduler that it starts, and is
// left out where none can run.
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "pty/measures.h"
#include "pty/report.h"
#include "support/print_scheduler.h"
#include "support/temp_dir.h"

namespace {

using namespace merivand::bench;

// Stops at the first pair that does not parse. A file that cannot be opened gives an empty map,
// and a repeated name keeps its last value.
std::map<std::string, double> ReadFigures(const std::string& path) {
  std::map<std::string, double> figures;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) figures[name] = value;
  return figures;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The date takes 10 characters and a terminator, so 16 bytes are enough for a four-digit year.
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return buffer;
}

std::string System() {
  utsname u{};
  if (uname(&u) != 0) return "unknown system";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

// Goes to stderr, which keeps stdout for the table and the line about the JSON file.
void Progress(const std::string& what) { std::cerr << "merivand_ptybench: " << what << std::endl; }

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  setup.program = MERIVAND_PROGRAM;
  std::string headless;
  std::string json;
  double idleSeconds = 10;
  int tries = 25;
  int runs = 10;
  int keys = 150;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--peer") {
      setup.peer = value;
    } else if (flag == "--echo-peer") {
      setup.echoPeer = value;
    } else if (flag == "--program") {
      setup.program = value;
    } else if (flag == "--keys") {
      keys = std::stoi(value);
    } else if (flag == "--headless") {
      headless = value;
    } else if (flag == "--json") {
      json = value;
    } else if (flag == "--idle-seconds") {
      idleSeconds = std::stod(value);
    } else if (flag == "--tries") {
      tries = std::stoi(value);
    } else if (flag == "--runs") {
      runs = std::stoi(value);
    } else {
      std::cerr << "merivand_ptybench: unknown option " << flag << "\n";
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::cerr << "merivand_ptybench: every option takes a value\n";
    return 2;
  }

  std::optional<merivand::testing::TempDir> scratch;
  try {
    scratch.emplace("bench");
  } catch (const std::exception& e) {
    std::cerr << "merivand_ptybench: no scratch directory: " << e.what() << "\n";
    return 1;
  }
  setup.directory = scratch->Path();

  Figures f;
  f.date = Today();
  f.cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  f.system = System();
  f.echoPeerName = setup.echoPeer.empty() ? "(no peer)" : std::filesystem::path(setup.echoPeer).filename().string();
  f.peerName = setup.peer.empty() ? "(no peer)" : std::filesystem::path(setup.peer).filename().string() + " -s";
  if (!headless.empty()) f.headless = ReadFigures(headless);

  Progress("idle, " + std::to_string(static_cast<int>(idleSeconds)) + " s, beside " + f.peerName);
  f.idle = MeasureIdle(setup, idleSeconds);
  Progress("pty round trip");
  f.roundTrip = MeasureRoundTrip(2000, f.roundTripError);
  Progress("F1 and F5, " + std::to_string(tries) + " tries each");
  f.keys = MeasureKeys(setup, tries);
  Progress("key echo, " + std::to_string(keys) + " letters each, beside " + f.echoPeerName + " and a raw cat");
  f.echo = MeasureKeyEcho(setup, keys);
  Progress("start-up, " + std::to_string(runs) + " runs");
  f.start = MeasureStartUp(setup, runs);
  Progress("F3 and F7 to a text and a PDF printer file, 20 sessions each");
  f.prints = MeasurePrintOuts(setup, 20);
  Progress("printing a 300 MB one-line form");
  f.longLine = MeasureLongLinePrint(setup);
  if (!merivand::testing::PrintScheduler::Unavailable()) {
    Progress("F3 to the spooler beside lp, 50 queues");
    try {
      merivand::testing::PrintScheduler scheduler(scratch.value() / "cups");
      setup.spoolerSocket = scheduler.Socket();
      setup.spoolerJobs = scheduler.AddQueue("bench");
      // A scheduler of many queues: a destination looked up among all of
      // them costs what a look-up by name does not.
      constexpr int kQueues = 50;
      for (int i = 1; i < kQueues; ++i) scheduler.AddQueue("other" + std::to_string(i));
      setup.spoolerQueues = kQueues;
      setup.spoolerLog = scheduler.Dir() + "/log/error_log";
      f.spooler = MeasureSpoolerPrint(setup);
    } catch (const std::exception& e) {
      Progress(std::string("no print to the spooler: ") + e.what());
    }
  }

  scratch.reset();

  PrintReport(f, std::cout);
  if (!json.empty()) {
    if (!WriteJson(f, json)) {
      std::cerr << "merivand_ptybench: cannot write " << json << "\n";
      return 1;
    }
    std::cout << "Figures as JSON: " << json << "\n";
  }
  return 0;
}
