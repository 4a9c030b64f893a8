/*
 * Asks the terminal for its cursor shape and colour and sorts the replies from keys typed
 * meanwhile. AskTerminal sends the questions and passes each read to TerminalReportReader::Feed,
 * where the decoder splits the bytes and an answer's introducer picks the parser for its body. A
 * reply that fails its checks leaves its field as it was, so the caller gets whatever arrived
 * before the fence, the deadline or a failed read.
 */
#include "platform/terminal/terminal_report_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <variant>

namespace merivand {
namespace {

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
  // One digit from 0 to 6 passes: "1$r2 q" is cut to "2 q", then to "2", and gives 2; "1$r q" and
  // "1$r12 q" give nothing.
  if (text.empty() || text.size() > 1 || !IsDigit(text[0])) return std::nullopt;
  const int n = text[0] - '0';
  return n <= 6 ? std::optional<int>(n) : std::nullopt;
}

// "12;rgb:ffff/ffff/ffff": the text after "12;", when it names a plain colour.
std::string ColourOf(std::string_view body) {
  if (!body.starts_with("12;")) return {};
  const std::string_view colour = body.substr(3);
  if (colour.empty() || colour.size() > kMaxColourText) return {};
  // The colour is later written back inside a control sequence, so a single control character or
  // semicolon rejects the whole text.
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

bool TerminalReportReader::Feed(std::string_view bytes, std::int64_t nowMs) {
  for (TerminalInput& input : decoder_.Feed(bytes, nowMs)) {
    const auto* answer = std::get_if<TerminalAnswer>(&input);
    if (answer == nullptr) {
      report_.typed.push_back(std::move(input));
    } else if (answer->introducer == 'P') {
      if (auto shape = ShapeOf(answer->body)) report_.cursorShape = shape;
    } else if (answer->introducer == ']') {
      if (std::string colour = ColourOf(answer->body); !colour.empty()) report_.cursorColour = colour;
    } else if (answer->introducer == '?') {
      // No early return: keys decoded after the fence from the same bytes must still reach typed.
      fenced_ = true;
    }
  }
  return fenced_;
}

TerminalReport AskTerminal(const std::function<void(std::string_view)>& write, int readFd, std::string_view questions,
                           int waitMs, KeyDecoder& decoder) {
  // One deadline covers the whole exchange, so steady typing cannot prolong it.
  const std::int64_t deadline = KeyDecoder::MonotonicMs() + waitMs;
  TerminalReportReader reader(decoder);
  write(questions);
  for (;;) {
    const std::int64_t left = deadline - KeyDecoder::MonotonicMs();
    // Leaving here also keeps a negative timeout, which poll takes as endless, out of the call
    // below.
    if (left <= 0) break;
    pollfd p{readFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;
    char bytes[256];
    const ssize_t got = ::read(readFd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (reader.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), KeyDecoder::MonotonicMs())) break;
  }
  // Every break leads here, because Finish also switches the decoder's answer mode off.
  return reader.Finish();
}

}  // namespace merivand
