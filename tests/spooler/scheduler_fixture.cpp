// The setup and cleanup steps of the spooler tests' shared schedulers:
//   merivand_scheduler_fixture start DIR PPD
//   merivand_scheduler_fixture stop DIR
// start leaves two schedulers running in DIR/main and DIR/stalled (the queues
// of shared_schedulers.h) and ends; where none can run here it writes why to
// DIR/skipped, and the tests skip. stop ends them, whatever state they are in.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "shared_schedulers.h"
#include "support/print_scheduler.h"

namespace {

using merivand::testing::PrintScheduler;
namespace fs = std::filesystem;
namespace sp = merivand::spooler;

void StopAll(const std::string& dir) {
  for (const char* name : {sp::kMainScheduler, sp::kStalledScheduler}) {
    try {
      PrintScheduler::Running(dir + "/" + name).Stop();
    } catch (const std::exception&) {
      // Not running: nothing to stop.
    }
  }
}

int Start(const std::string& dir, const std::string& ppd) {
  StopAll(dir);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto skip = [&](const std::string& why) {
    std::ofstream(sp::SkipReasonFile(dir)) << why;
    std::cout << "the spooler tests are skipped: " << why << "\n";
    return 0;
  };
  if (const auto missing = PrintScheduler::Unavailable()) return skip(*missing);
  if (!fs::exists(*merivand::testing::SchedulerServerBin() + "/filter/texttopdf")) {
    return skip("the spooler's text filter (cups-filters) is not installed");
  }
  try {
    PrintScheduler main(dir + "/" + sp::kMainScheduler);
    PrintScheduler stalled(dir + "/" + sp::kStalledScheduler);
    try {
      main.AddQueue(sp::kOffice, ppd);
      main.AddQueue(sp::kHouse, ppd);
      main.SetDefault(sp::kHouse);
      main.AddQueue(sp::kHalted, ppd);
      main.Disable(sp::kHalted);
      main.AddQueue(sp::kRaw);
      main.AddQueue(sp::kCard, ppd);
      main.AddQueue(sp::kRawCard);
      const std::string textPrinter = (fs::path(ppd).parent_path() / "text_printer.ppd").string();
      main.AddQueue(sp::kTextCard, textPrinter);
      main.AddQueue(sp::kTextCardA4, textPrinter);
      main.Admin({"lpadmin", "-p", sp::kTextCardA4, "-o", "PageSize=A4"});
      main.AddPasswordQueue(sp::kPassword);
      main.AddPasswordQueue(sp::kPasswordThenF5);
      main.AddPasswordQueue(sp::kPasswordScanned);
      stalled.AddQueue(sp::kOffice, ppd);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    stalled.Pause();
    // They outlive this step; the cleanup step stops them.
    main.KeepRunning();
    stalled.KeepRunning();
  } catch (const std::exception& e) {
    return skip(std::string("the scheduler cannot start here: ") + e.what());
  }
  std::cout << "schedulers running in " << dir << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "start" && argc == 4) return Start(argv[2], argv[3]);
  if (command == "stop" && argc == 3) {
    StopAll(argv[2]);
    std::error_code ignored;
    fs::remove_all(argv[2], ignored);
    return 0;
  }
  std::cerr << "usage: merivand_scheduler_fixture start DIR PPD | stop DIR\n";
  return 2;
}
