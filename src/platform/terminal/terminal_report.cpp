/*
 * Asks the terminal about its cursor and sorts the answers from keys typed in the meantime.
 * AskTerminal sends the text from TerminalQuestions and passes each read to Feed, which cuts the
 * buffered bytes with TakeOne into whole answers and keys. An incomplete sequence stays buffered
 * until more bytes arrive. Finish comes last, since it moves what is still buffered into the typed
 * text.
 */
#include "platform/terminal/terminal_report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace merivand {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\a';
constexpr std::string_view kStringTerminator = "\x1b\\";
// DECRQSS for DECSCUSR; OSC 12 asking the cursor's colour; primary device attributes.
constexpr std::string_view kAskShape = "\x1bP$q q\x1b\\";
constexpr std::string_view kAskColour = "\x1b]12;?\a";
constexpr std::string_view kAskAttributes = "\x1b[c";
// Longer than any colour a terminal writes, short enough for the restore buffer.
constexpr std::size_t kMaxColourText = 48;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "1$r2 q": a DECSCUSR shape. Early xterms swapped the 1 (valid) and 0, so only the text counts.
std::optional<int> ShapeOf(std::string_view body) {
  const std::size_t at = body.find("$r");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view text = body.substr(at + 2);
  if (!text.ends_with(" q")) return std::nullopt;
  text.remove_suffix(2);
  if (text.empty() || text.size() > 1 || !IsDigit(text[0])) return std::nullopt;
  const int n = text[0] - '0';
  // Only 0 to 6 pass: "2 q" gives 2, while "7 q" and the two-digit "12 q" give nothing.
  return n <= 6 ? std::optional<int>(n) : std::nullopt;
}

// "12;rgb:ffff/ffff/ffff": the text after "12;", when it names a plain colour.
std::string ColourOf(std::string_view body) {
  if (!body.starts_with("12;")) return {};
  const std::string_view colour = body.substr(3);
  if (colour.empty() || colour.size() > kMaxColourText) return {};
  // The colour can be written back inside an escape sequence, so control bytes, spaces and
  // semicolons are refused: they could end or split it.
  for (const char c : colour) {
    const bool plain =
        IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '/' || c == '#' || c == '.';
    if (!plain) return {};
  }
  return std::string(colour);
}

}  // namespace

std::string TerminalQuestions(bool cursorShape, bool cursorColour) {
  std::string q;
  if (cursorShape) q += kAskShape;
  if (cursorColour) q += kAskColour;
  q += kAskAttributes;
  return q;
}

bool TerminalReportReader::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t pos = 0;
  // Bytes behind the fence's answer stay in pending_, and Finish hands them over as typed.
  while (pos < pending_.size() && !fenced_) {
    const std::size_t n = TakeOne(std::string_view(pending_).substr(pos));
    if (n == 0) break;
    pos += n;
  }
  pending_.erase(0, pos);
  return fenced_;
}

std::size_t TerminalReportReader::TakeOne(std::string_view rest) {
  if (rest[0] != kEsc) {
    report_.typed += rest[0];
    return 1;
  }
  // A lone ESC may be the Escape key or the start of an answer; it waits for the next byte or for
  // Finish.
  if (rest.size() < 2) return 0;
  if (rest[1] == 'P') {  // DCS ... ST
    const std::size_t end = rest.find(kStringTerminator, 2);
    if (end == std::string_view::npos) return 0;
    if (auto shape = ShapeOf(rest.substr(2, end - 2))) report_.cursorShape = shape;
    return end + kStringTerminator.size();
  }
  if (rest[1] == ']') {  // OSC ... BEL or ST
    const std::size_t end = rest.find_first_of("\a\x1b", 2);
    // An ESC at the very end may be the first half of ST, so the decision waits for the byte after
    // it.
    if (end == std::string_view::npos || (rest[end] == kEsc && end + 1 == rest.size())) return 0;
    if (std::string colour = ColourOf(rest.substr(2, end - 2)); !colour.empty()) report_.cursorColour = colour;
    if (rest[end] == kBel) return end + 1;
    return rest[end + 1] == '\\' ? end + kStringTerminator.size() : end;  // an ESC that ends nothing starts a key
  }
  if (rest[1] == '[') {  // CSI: the device attributes are CSI ? ... c; anything else is a key
    std::size_t j = 2;
    while (j < rest.size() && rest[j] >= 0x20 && rest[j] <= 0x3F) ++j;
    if (j == rest.size()) return 0;
    const bool final = rest[j] >= 0x40 && rest[j] <= 0x7E;
    if (final && rest[2] == '?' && rest[j] == 'c') {
      fenced_ = true;
      return j + 1;
    }
    // "ESC [ 1 ; 5 A" is taken whole, 6 bytes. A byte that cannot end a CSI, such as a new ESC, is
    // left for the next call.
    const std::size_t len = final ? j + 1 : j;
    report_.typed.append(rest.substr(0, len));
    return len;
  }
  // Only the ESC is consumed, so a second ESC right after it can still open a sequence.
  report_.typed += kEsc;
  return 1;
}

TerminalReport TerminalReportReader::Finish() {
  report_.typed += pending_;
  pending_.clear();
  return report_;
}

TerminalReport AskTerminal(const std::function<void(std::string_view)>& write, int readFd, std::string_view questions,
                           int waitMs) {
  using Clock = std::chrono::steady_clock;
  // One fixed deadline covers all rounds: neither interrupted calls nor a trickle of small reads
  // prolong the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  TerminalReportReader reader;
  write(questions);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{readFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // Ends on a timeout, a poll error, or a hangup with nothing to read; answers gathered so far
    // are still returned.
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;
    char bytes[256];
    const ssize_t got = ::read(readFd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (reader.Feed(std::string_view(bytes, static_cast<std::size_t>(got)))) break;
  }
  return reader.Finish();
}

}  // namespace merivand
