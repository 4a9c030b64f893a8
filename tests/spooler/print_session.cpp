/*
 * Runs the program in a pseudo-terminal and recognises the end of a print-out by the terminal's
 * output growing again. PrintOnce waits for the main screen, presses F3 just after a clock tick
 * and hands the output size from that moment to WaitForThePrintout. The polling helpers give up
 * after a time limit and report that to the caller.
 */
#include "print_session.h"

#include <chrono>
#include <thread>
#include <utility>

#include "support/form_layout.h"

namespace merivand::spooler {

std::optional<std::size_t> PressAfterATick(terminal::PtyTerminal& t, std::string_view key) {
  const std::string time = t.Text(3, 60, 8);
  if (!t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 5)) return std::nullopt;
  // Taken before the key is sent; taken afterwards, it could already include output that the key
  // caused.
  const std::size_t mark = t.Output().size();
  t.Key(key);
  return mark;
}

bool WaitForThePrintout(terminal::PtyTerminal& t, std::size_t mark, double seconds) {
  return t.WaitFor([&] { return t.Output().size() > mark; }, seconds);
}

bool MissingFileMessageShown(const terminal::PtyTerminal& t) {
  return t.Row(22).find(kMissingFileMessage) != std::string::npos;
}

std::string Padded(const std::string& text) {
  // The min keeps the unsigned subtraction from wrapping: 33 characters get 47 spaces, and 80 or
  // more get none.
  return text + std::string(80 - std::min<std::size_t>(80, text.size()), ' ');
}

Session::Session(std::map<std::string, std::string> env, const std::vector<testing::LpoptionsLine>& lpoptions)
    : home_("lp-home") {
  if (!lpoptions.empty()) testing::WriteLpoptions(testing::UserLpoptions(home_.Path()), lpoptions);
  terminal::LaunchOptions options;
  options.env = std::move(env);
  // Set after the caller's variables, so a HOME among them is replaced.
  options.env["HOME"] = home_.Path();
  // Starts the program only now, with the lpoptions and the environment complete.
  t_.emplace(options);
  t_->WriteFile("MeriVand.Txt", testing::FormFile(std::vector<std::string>(12, "")));
}

::testing::AssertionResult Session::PrintOnce() {
  terminal::PtyTerminal& t = *t_;
  if (!terminal::WaitForMainScreen(t)) return ::testing::AssertionFailure() << "no main screen\n" << t.Dump();
  const std::optional<std::size_t> mark = PressAfterATick(t, "F3");
  if (!mark) return ::testing::AssertionFailure() << "the clock does not tick\n" << t.Dump();
  if (!WaitForThePrintout(t, *mark, kPrinterTimeout + kSlack)) {
    return ::testing::AssertionFailure() << "no end of the print-out\n" << t.Dump();
  }
  // The condition is never true, so this is a pause of half a second.
  t.WaitFor([] { return false; }, 0.5);
  return ::testing::AssertionSuccess();
}

bool Session::Quits() {
  t_->Key("F9");
  return t_->WaitExit(10).has_value();
}

bool Session::WaitForMessage(double seconds) {
  return t_->WaitFor([&] { return MessageShown(); }, seconds);
}

std::optional<std::string> NewJobAt(testing::PrintScheduler& scheduler, const std::string& queue, std::size_t before,
                                    double seconds) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < due) {
    const auto jobs = scheduler.Jobs(queue);
    // The caller must take the count before printing, or the new job would already be included in
    // it.
    if (jobs.size() > before) return jobs.back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::string UnfinishedJobs(const testing::PrintScheduler& scheduler, const std::string& queue) {
  return scheduler.Admin({"lpstat", "-W", "not-completed", "-o", queue});
}

}  // namespace merivand::spooler
