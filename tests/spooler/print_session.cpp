/*
 * Detects the end of a print-out from the terminal's output alone, by waiting until it grows past
 * the size noted at the key press.
 */
#include "print_session.h"

namespace merivand::spooler {

std::optional<std::size_t> PressAfterATick(terminal::PtyTerminal& t, std::string_view key) {
  const std::string time = t.Text(3, 60, 8);
  if (!t.WaitFor([&] { return t.Text(3, 60, 8) != time; }, 5)) return std::nullopt;
  // Taken before the key is sent, so that output following it counts.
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

}  // namespace merivand::spooler
