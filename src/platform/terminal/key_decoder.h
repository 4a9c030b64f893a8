// Turns the bytes a terminal sends into PC key presses. Pure: bytes and the
// time they came in, keys out, so that every terminal's forms are tested with
// tables. Whichever reader holds the terminal (the program's flow while it
// waits, else the keyboard thread) feeds it what it reads, and feeds it
// nothing when Deadline passes without input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "contracts/keys.h"
#include "contracts/mouse.h"
#include "platform/terminal/terminfo_keys.h"

namespace merivand {

// What the terminal says of itself when asked: a control string (DCS, OSC
// or APC: `introducer` 'P', ']' or '_') or the device attributes (CSI ? ... c,
// `introducer` '?'), with the text between introducer and terminator.
struct TerminalAnswer {
  char introducer = 0;
  std::string body;
  bool operator==(const TerminalAnswer&) const = default;
};

// A key press, a mouse button or an answer, in the order the terminal sent them.
using TerminalInput = std::variant<KeyPress, MouseEvent, TerminalAnswer>;

// How the terminal sends typed text: UTF-8, ISO-8859-1, or (where the locale
// says nothing of it, C and POSIX) valid UTF-8 as such and any other byte as ISO-8859-1.
enum class TypedText : std::uint8_t { Utf8, Latin1, Utf8ElseLatin1 };

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8; otherwise bytes 0x80..0xFF are ISO-8859-1 characters.
  explicit KeyDecoder(TerminfoKeys keys = {}, bool utf8 = true);
  KeyDecoder(TerminfoKeys keys, TypedText typed);

  // Bytes read at monotonic time nowMs, or none when the wait ran out: the
  // keys, mouse buttons and answers they complete, in order. Once a wait ran
  // out, a lone Esc is the Esc key and a cut-off sequence is dropped.
  std::vector<TerminalInput> Feed(std::string_view bytes, std::int64_t nowMs);
  // Time at which Feed must be called next, with or without bytes, or -1 when nothing is pending.
  std::int64_t Deadline() const;
  // While the terminal's answers are awaited (the questions at start), ESC P,
  // ESC ] and ESC _ start its control strings; otherwise, typed, they are
  // Esc and then that key, as Esc and any other key within the wait are.
  void AwaitAnswers(bool awaited) { answersAwaited_ = awaited; }
  // The time base its readers feed it in: the monotonic clock's milliseconds.
  static std::int64_t MonotonicMs();

  // How long an Esc waits for the rest of a sequence: a lone Esc is the Esc
  // key only after this long, and a key whose bytes a slow link splits up
  // to this far apart still decodes as that key.
  static constexpr int kEscWaitMs = 100;
  // A paste with no byte for this long is taken as ended, should the
  // terminal never send its end.
  static constexpr int kPasteIdleMs = 1000;
  // A sequence still open after this many bytes is skipped to its end rather than kept.
  static constexpr std::size_t kMaxSequence = 256;

 private:
  class Parser;
  enum class Skip : std::uint8_t { None, Csi, Ss3, String };

  void Drain(std::vector<TerminalInput>& out, bool timedOut);
  // Typed bytes (a password's among them) pass through pending_: the bytes it
  // gives up and the buffers it outgrows are zeroed, not left behind.
  void Keep(std::string_view bytes);
  void Spend(std::size_t count);
  std::size_t SkipBytes(std::string_view bytes);
  void ResolveTimedOut(std::vector<TerminalInput>& out);
  // Of the bytes at the front while pasting: how many come before the paste's
  // end marker, or before the start of one that may still be coming; `ended`
  // says the marker is there whole.
  static std::size_t PastedBefore(std::string_view bytes, bool& ended);
  void TypePasted(KeyPress key, bool sequence, std::vector<TerminalInput>& out);

  TerminfoKeys keys_;
  // What "CSI n ~" means where the terminfo entry says so (rxvt's Shift+F3 is CSI 25~).
  std::vector<std::pair<int, KeyPress>> numbered_;
  TypedText text_;
  // Bytes of a key not complete yet; always starts at a key's first byte.
  std::string pending_;
  // An over-long sequence being skipped to its end.
  Skip skip_ = Skip::None;
  std::int64_t lastMs_ = 0;
  // Between the paste markers: text only, never keys.
  bool pasting_ = false;
  bool answersAwaited_ = false;
  // The last pasted byte was CR: an LF right after it ends no second line.
  bool pastedCr_ = false;
};

}  // namespace merivand
