#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "contracts/wipe_secret.h"
#include "platform/terminal/mouse_report.h"
#include "platform/text/cp437.h"

namespace merivand {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
// Ctrl+2 gives NUL; the keyboard reports it as 0 and this code.
constexpr std::uint8_t kCtrlAtScan = 3;
constexpr int kMaxParameter = 9999;
// Bracketed paste: the terminal sends CSI 200~, the pasted text, CSI 201~.
constexpr int kPasteStart = 200;
constexpr int kPasteEnd = 201;
constexpr std::string_view kPasteEndMarker = "\x1b[201~";

constexpr KeyPress Ext(std::uint8_t s, std::uint8_t m = 0) { return KeyPress::Extended(s, m); }

KeyPress WithMods(KeyPress key, unsigned mods) {
  key.mods = static_cast<std::uint8_t>(key.mods | mods);
  return key;
}

// The modifier parameter m: m - 1 holds Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
std::uint8_t ModsOfParameter(int m) {
  if (m < 2) return 0;
  const int bits = m - 1;
  unsigned mods = static_cast<unsigned>(bits) & 7U;
  if ((bits & 8) != 0) mods |= ModAlt;
  return static_cast<std::uint8_t>(mods);
}

KeyPress FunctionKey(int n, unsigned mods = 0) { return WithMods(KeyPress::Function(n), mods); }

// Meaning of "CSI n ~" when the terminfo entry does not say: the common forms, and for 25..34 the
// Linux console's Shift+F1..F8, which it sends as F13..F20.
std::optional<KeyPress> BuiltInNumbered(int n) {
  switch (n) {
    case 1:
    case 7:
      return Ext(scan::Home);
    case 2:
      return Ext(scan::Ins);
    case 3:
      return Ext(scan::Del);
    case 4:
    case 8:
      return Ext(scan::End);
    case 5:
      return Ext(scan::PgUp);
    case 6:
      return Ext(scan::PgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    case 23:
      return FunctionKey(11);
    case 24:
      return FunctionKey(12);
    case 25:
    case 26:
      return FunctionKey(n - 24, ModShift);
    case 28:
    case 29:
      return FunctionKey(n - 25, ModShift);
    case 31:
    case 32:
    case 33:
    case 34:
      return FunctionKey(n - 26, ModShift);
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> ArrowScan(unsigned char c) {
  switch (c) {
    case 'A':
      return scan::Up;
    case 'B':
      return scan::Down;
    case 'C':
      return scan::Right;
    case 'D':
      return scan::Left;
    case 'H':
      return scan::Home;
    case 'F':
      return scan::End;
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrow finals (a Up, b Down, c Right, d Left).
std::uint8_t LowerArrowScan(unsigned char c) { return *ArrowScan(static_cast<unsigned char>(c - 'a' + 'A')); }

// A character the terminal sent as text. The PC's glyphs for 1..31 are
// characters like any other, told apart from the control keys of those codes.
KeyPress CharOrRefused(char32_t c) {
  const auto b = Cp437Of(c);
  if (!b || *b == 0) return KeyPress::Refused();
  return KeyPress::Glyph(*b);
}

// Parameters of a CSI or SS3 body: numbers split by ';', sub-parameters after ':' ignored.
std::vector<int> Parameters(std::string_view body) {
  std::vector<int> values;
  if (body.empty()) return values;
  values.push_back(0);
  bool sub = false;
  for (char c : body) {
    if (c == ';') {
      values.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (!sub && c >= '0' && c <= '9') {
      values.back() = std::min(values.back() * 10 + (c - '0'), kMaxParameter);
    }
  }
  return values;
}

bool HasPrivateMarker(std::string_view body) { return body.find_first_of("<=>?") != std::string_view::npos; }

bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

unsigned char At(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

}  // namespace

// Decides what the bytes at the front of a buffer are: a whole key, a whole sequence to drop, or the start
// of something longer. With timedOut no more bytes will come, so it never answers Need.
class KeyDecoder::Parser {
 public:
  enum class Kind : std::uint8_t { Key, Mouse, Answer, PasteStart, PasteEnd, Drop, Need };
  struct Match {
    Kind kind = Kind::Need;
    std::size_t len = 0;
    KeyPress key{};
    MouseEvent mouse{};
    // An escape sequence or terminfo string: an Esc before it means Alt.
    bool sequence = false;
    // For Need: how to skip the rest if it grows too long.
    Skip skip = Skip::None;
    // For Answer: where its text lies in the matched bytes.
    std::size_t bodyAt = 0;
    std::size_t bodyLength = 0;
  };

  Parser(const KeyDecoder& decoder, bool timedOut) : d_(decoder), timedOut_(timedOut) {}

  // base: where b starts in the pending bytes, so that length limits count from the key's first byte.
  Match One(std::string_view b, std::size_t base, int depth) const {
    const Match builtIn = At(b, 0) == kEsc ? Escape(b, base, depth) : Plain(b);
    bool extends = false;
    std::size_t best = 0;
    KeyPress bestKey{};
    for (const auto& [text, key] : d_.keys_.entries) {
      if (text.size() > b.size()) {
        if (!timedOut_ && std::string_view(text).starts_with(b)) extends = true;
      } else if (text.size() > best && b.starts_with(text)) {
        best = text.size();
        bestKey = key;
      }
    }
    if (builtIn.kind == Kind::Need) return builtIn;
    if (extends) return Need(Skip::None);
    if (best > 0 && best >= builtIn.len) return Key(best, bestKey, true);
    return builtIn;
  }

 private:
  static Match Key(std::size_t len, KeyPress key, bool sequence = false) {
    return {Kind::Key, len, key, {}, sequence, Skip::None};
  }
  // A mouse report is consumed whole, also when it is no button going down or up.
  static Match Mouse(std::size_t len, std::optional<MouseEvent> event) {
    if (!event) return Drop(len);
    return {Kind::Mouse, len, {}, *event, true, Skip::None};
  }
  static Match Drop(std::size_t len) { return {Kind::Drop, len, {}, {}, false, Skip::None}; }
  static Match Answer(std::size_t len, std::size_t bodyAt, std::size_t bodyLength) {
    return {Kind::Answer, len, {}, {}, false, Skip::None, bodyAt, bodyLength};
  }
  static Match Need(Skip skip) { return {Kind::Need, 0, {}, {}, false, skip}; }
  // The end of the bytes came inside a sequence.
  Match Cut(std::string_view b, Skip skip) const { return timedOut_ ? Drop(b.size()) : Need(skip); }
  // "ESC c" with nothing of the sequence after it: the Esc key, then c.
  Match EscThenKey(std::string_view b, std::size_t base, Skip skip) const {
    if (b.size() == 2 && !timedOut_) return Need(skip);
    return EscBeforeKey(b, base, 0);
  }
  // An Esc before a key that is no escape sequence: the Esc key, and the key
  // read afresh, as an Esc typed quickly before a letter. Pasted, the two are
  // one sequence, dropped.
  Match EscBeforeKey(std::string_view b, std::size_t base, int depth) const {
    if (!d_.pasting_) return Key(1, KeyPress::Char(27));
    const Match inner = One(b.substr(1), base + 1, depth + 1);
    if (inner.kind == Kind::Need) return inner;
    return Drop(1 + inner.len);
  }

  Match Escape(std::string_view b, std::size_t base, int depth) const {
    if (b.size() == 1) return timedOut_ ? Key(1, KeyPress::Char(27)) : Need(Skip::None);
    const unsigned char c = At(b, 1);
    if (c == '[') return Csi(b, base);
    if (c == 'O') return Ss3(b, base);
    // A control string is an answer, or pasted; typed, it is Esc and a letter.
    if ((c == ']' || c == 'P' || c == '_') && (d_.answersAwaited_ || d_.pasting_)) return ControlString(b);
    if (c != kEsc) return EscBeforeKey(b, base, depth);
    // Esc before a sequence is Alt with that key. One level of it is enough;
    // a run of Escs is a run of Esc keys.
    if (depth > 0) return Key(1, KeyPress::Char(27));
    const Match inner = One(b.substr(1), base + 1, depth + 1);
    switch (inner.kind) {
      case Kind::Need:
        return inner;
      case Kind::Mouse:
        return Mouse(1 + inner.len, inner.mouse);
      case Kind::Key:
        if (inner.sequence) return Key(1 + inner.len, WithMods(inner.key, ModAlt), true);
        return Key(1, KeyPress::Char(27));
      // A paste's markers stay markers, the Esc before them a key.
      case Kind::PasteStart:
      case Kind::PasteEnd:
        return Key(1, KeyPress::Char(27));
      case Kind::Answer:
      case Kind::Drop:
        break;
    }
    return Drop(1 + inner.len);
  }

  Match Csi(std::string_view b, std::size_t base) const {
    if (b.size() == 2 || !(IsParameter(At(b, 2)) || IsIntermediate(At(b, 2)) || IsFinal(At(b, 2)))) {
      return EscThenKey(b, base, Skip::Csi);
    }
    if (At(b, 2) == '[') {  // the Linux console's F1..F5: CSI [ A..E
      if (b.size() == 3) return Cut(b, Skip::None);
      const unsigned char f = At(b, 3);
      if (f >= 'A' && f <= 'E') return Key(4, FunctionKey(f - 'A' + 1), true);
      return Drop(IsFinal(f) ? 4 : 3);
    }
    if (At(b, 2) == 'O') return TerminologyFunctionKey(b, base);
    std::size_t j = 2;
    bool digitsOnly = true;
    bool intermediate = false;
    bool malformed = false;
    bool dollar = false;
    for (; j < b.size(); ++j) {
      const unsigned char c = At(b, j);
      if (IsParameter(c)) {
        if (intermediate) malformed = true;
        if (c < '0' || c > '9') digitsOnly = false;
        continue;
      }
      // rxvt's Shift keys end in '$', which is otherwise an intermediate byte.
      if (c == '$' && digitsOnly && !intermediate && j > 2 && base + j <= kMaxSequence) {
        dollar = true;
        break;
      }
      if (!IsIntermediate(c)) break;
      intermediate = true;
    }
    if (j == b.size()) return Cut(b, Skip::Csi);
    const unsigned char f = At(b, j);
    if (!dollar && !IsFinal(f)) return Drop(j);  // broken off: the byte starts a key of its own
    const std::size_t len = j + 1;
    const std::string_view body = b.substr(2, j - 2);
    if (body.starts_with('<') && (f == 'M' || f == 'm') && !intermediate && base + j <= kMaxSequence) {
      return Mouse(len, SgrMouseReport(body.substr(1), f == 'm'));
    }
    if (base + j > kMaxSequence || malformed || (intermediate && !dollar)) return Drop(len);
    if (body.starts_with('?') && f == 'c') return Answer(len, 3, j - 3);  // the device attributes
    if (HasPrivateMarker(body)) return Drop(len);
    if (f == 'M' && body.empty()) {  // the old mouse report: three raw bytes follow
      if (b.size() < len + 3) return Cut(b, Skip::None);
      return Mouse(len + 3, LegacyMouseReport(b.substr(len, 3)));
    }
    const std::vector<int> p = Parameters(body);
    const int n = p.empty() ? 0 : p[0];
    const std::uint8_t mods = ModsOfParameter(p.size() > 1 ? p[1] : 0);
    if (f == '~' && p.size() == 1 && (n == kPasteStart || n == kPasteEnd)) {
      return {n == kPasteStart ? Kind::PasteStart : Kind::PasteEnd, len, {}, {}, true, Skip::None};
    }
    std::optional<KeyPress> key;
    if (f == 'P' && body.empty()) {  // Del with the keypad in its normal mode (st)
      key = Ext(scan::Del);
    } else if (f == 'h' && n == 4 && p.size() == 1) {  // Ins likewise: "set insert mode"
      key = Ext(scan::Ins);
    } else if (auto s = ArrowScan(f); s && n <= 1) {
      key = Ext(*s, mods);
    } else if (f >= 'P' && f <= 'S' && n <= 1) {  // n > 1 is a cursor position report
      key = FunctionKey(f - 'P' + 1, mods);
    } else if (f == 'Z' && n <= 1) {
      key = Ext(scan::Tab, static_cast<std::uint8_t>(ModShift | mods));
    } else if (f >= 'a' && f <= 'd' && p.empty()) {
      key = Ext(LowerArrowScan(f), ModShift);
    } else if (n > 0 && (f == '~' || f == '^' || f == '$' || f == '@')) {
      unsigned extra = mods;
      if (f == '^') extra |= ModCtrl;
      if (f == '$') extra |= ModShift;
      if (f == '@') extra |= ModCtrl | ModShift;
      if (auto plain = Numbered(n)) key = WithMods(*plain, extra);
    }
    if (!key) return Drop(len);
    return Key(len, *key, true);
  }

  // Terminology's F1..F4 with modifiers: CSI O m P..S. CSI O alone is a
  // focus-out report, and the bytes after it start a key of their own.
  Match TerminologyFunctionKey(std::string_view b, std::size_t base) const {
    std::size_t j = 3;
    while (j < b.size() && IsParameter(At(b, j))) ++j;
    if (j == 3) return j == b.size() ? Cut(b, Skip::None) : Drop(3);
    if (j == b.size()) return Cut(b, Skip::Csi);
    const unsigned char f = At(b, j);
    if (!IsFinal(f)) return Drop(j);
    const std::string_view body = b.substr(3, j - 3);
    if (base + j > kMaxSequence || f < 'P' || f > 'S' ||
        body.find_first_not_of("0123456789") != std::string_view::npos) {
      return Drop(j + 1);
    }
    return Key(j + 1, FunctionKey(f - 'P' + 1, ModsOfParameter(Parameters(body)[0])), true);
  }

  Match Ss3(std::string_view b, std::size_t base) const {
    if (b.size() == 2 || !(IsParameter(At(b, 2)) || IsFinal(At(b, 2)))) return EscThenKey(b, base, Skip::Ss3);
    std::size_t j = 2;
    while (j < b.size() && IsParameter(At(b, j))) ++j;
    if (j == b.size()) return Cut(b, Skip::Ss3);
    const unsigned char f = At(b, j);
    if (!IsFinal(f)) return Drop(j);
    const std::size_t len = j + 1;
    const std::string_view body = b.substr(2, j - 2);
    if (base + j > kMaxSequence || HasPrivateMarker(body)) return Drop(len);
    // The modifier is the only parameter (ESC O 5 P) or the second (ESC O 1;5 P).
    const std::vector<int> p = Parameters(body);
    const std::uint8_t mods = ModsOfParameter(p.empty() ? 0 : p.back());
    // Application keypad: p..y are 0..9, then * + , - . / and =.
    constexpr std::string_view kKeypad = "jklmnopqrstuvwxyX";
    constexpr std::string_view kKeypadChars = "*+,-./0123456789=";
    if (auto s = ArrowScan(f)) return Key(len, Ext(*s, mods), true);
    if (f >= 'P' && f <= 'S') return Key(len, FunctionKey(f - 'P' + 1, mods), true);
    if (f >= 'a' && f <= 'd') return Key(len, Ext(LowerArrowScan(f), static_cast<std::uint8_t>(ModCtrl | mods)), true);
    if (f == 'M') return Key(len, KeyPress::Char(13), true);
    if (auto at = kKeypad.find(static_cast<char>(f)); at != std::string_view::npos) {
      return Key(len, KeyPress::Char(static_cast<std::uint8_t>(kKeypadChars[at])), true);
    }
    return Drop(len);
  }

  // OSC, DCS and APC strings (answers to queries), ended by BEL or ST (ESC \).
  // An ESC that starts no ST ends the string unanswered and starts a key.
  Match ControlString(std::string_view b) const {
    if (b.size() == 2) return EscThenKey(b, 0, Skip::String);
    for (std::size_t j = 2; j < b.size(); ++j) {
      const unsigned char c = At(b, j);
      // Over-long ones are skipped however they come, whole or in pieces.
      const bool kept = j <= kMaxSequence;
      if (c == kBel) return kept ? Answer(j + 1, 2, j - 2) : Drop(j + 1);
      if (c != kEsc) continue;
      if (j + 1 == b.size()) break;
      if (At(b, j + 1) != '\\') return Drop(j);
      return kept ? Answer(j + 2, 2, j - 2) : Drop(j + 2);
    }
    return Cut(b, Skip::String);
  }

  Match Plain(std::string_view b) const {
    const unsigned char c = At(b, 0);
    if (c == 0) return Key(1, Ext(kCtrlAtScan, ModCtrl));
    if (c == 0x7F || c == 0x08) return Key(1, KeyPress::Char(8));
    if (c < 0x80) return Key(1, KeyPress::Char(c));
    if (d_.text_ == TypedText::Latin1) return Key(1, CharOrRefused(c));
    return Utf8(b);
  }

  // Bytes that are no UTF-8: refused, or where the locale says nothing of its
  // character set, the first taken as ISO-8859-1 and the rest read afresh.
  Match NotUtf8(std::string_view b, std::size_t len) const {
    if (d_.text_ == TypedText::Utf8ElseLatin1) return Key(1, CharOrRefused(At(b, 0)));
    return Key(len, KeyPress::Refused());
  }

  Match Utf8(std::string_view b) const {
    const unsigned char lead = At(b, 0);
    if (lead < 0xC2 || lead > 0xF4) return NotUtf8(b, 1);
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The second byte's range also rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    char32_t code = lead & (length == 2 ? 0x1FU : length == 3 ? 0x0FU : 0x07U);
    for (std::size_t i = 1; i < length; ++i) {
      if (i == b.size()) return timedOut_ ? NotUtf8(b, i) : Need(Skip::None);
      const unsigned char c = At(b, i);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return NotUtf8(b, i);
      code = (code << 6) | (c & 0x3FU);
    }
    return Key(length, CharOrRefused(code));
  }

  std::optional<KeyPress> Numbered(int n) const {
    for (const auto& [number, key] : d_.numbered_) {
      if (number == n) return key;
    }
    return BuiltInNumbered(n);
  }

  const KeyDecoder& d_;
  bool timedOut_;
};

KeyDecoder::KeyDecoder(TerminfoKeys keys, bool utf8)
    : KeyDecoder(std::move(keys), utf8 ? TypedText::Utf8 : TypedText::Latin1) {}

KeyDecoder::KeyDecoder(TerminfoKeys keys, TypedText typed) : keys_(std::move(keys)), text_(typed) {
  for (const auto& [text, key] : keys_.entries) {
    if (text.size() < 4 || !text.starts_with("\x1b[") || text.back() != '~') continue;
    const std::string_view digits = std::string_view(text).substr(2, text.size() - 3);
    if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const int n = Parameters(digits)[0];
    const bool known = std::any_of(numbered_.begin(), numbered_.end(), [n](const auto& e) { return e.first == n; });
    if (!known) numbered_.emplace_back(n, key);
  }
}

std::vector<TerminalInput> KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  std::vector<TerminalInput> out;
  // At most one input a byte: the list never grows, and leaves no keys in a
  // buffer freed unwiped.
  out.reserve(pending_.size() + bytes.size());
  const std::int64_t deadline = Deadline();
  if (deadline >= 0 && nowMs >= deadline) ResolveTimedOut(out);
  // A paste whose end never came: keys are keys again.
  if (pasting_ && pending_.empty() && skip_ == Skip::None && nowMs >= lastMs_ + kPasteIdleMs) pasting_ = false;
  if (bytes.empty()) return out;
  Keep(bytes);
  Drain(out, false);
  lastMs_ = nowMs;
  return out;
}

std::int64_t KeyDecoder::Deadline() const {
  if (!pending_.empty() || skip_ != Skip::None) return lastMs_ + kEscWaitMs;
  if (pasting_) return lastMs_ + kPasteIdleMs;
  return -1;
}

// A paste is text: line ends (CR, LF or CR LF) become Enter, a tab stays a
// tab, other control bytes and every escape sequence are dropped.
void KeyDecoder::TypePasted(KeyPress key, bool sequence, std::vector<TerminalInput>& out) {
  const bool afterCr = pastedCr_;
  pastedCr_ = !sequence && key == KeyPress::Char(13);
  if (sequence) return;
  if (key == KeyPress::Char(10)) {
    if (!afterCr) out.emplace_back(KeyPress::Char(13));
    return;
  }
  const bool text = key.refused || key.glyph || (key.ch >= 0x20 && key.ch != 0x7F) || key == KeyPress::Char(13) ||
                    key == KeyPress::Char(9);
  if (text) out.emplace_back(key);
}

std::int64_t KeyDecoder::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void KeyDecoder::ResolveTimedOut(std::vector<TerminalInput>& out) {
  if (skip_ != Skip::None) {
    // All that is pending belongs to the sequence being skipped.
    skip_ = Skip::None;
    Spend(pending_.size());
  }
  Drain(out, true);
}

void KeyDecoder::Drain(std::vector<TerminalInput>& out, bool timedOut) {
  const Parser parser(*this, timedOut);
  // What lies before a paste's end marker is complete: nothing more of it will come.
  const Parser beforeEnd(*this, true);
  // While pasting: where the pasted text before the end marker ends in
  // pending_ (kNotKnown before it is looked for), and whether the marker is there whole.
  constexpr std::size_t kNotKnown = std::string_view::npos;
  std::size_t pastedEnd = kNotKnown;
  bool ended = false;
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::string_view rest = std::string_view(pending_).substr(pos);
    if (skip_ != Skip::None) {
      pos += SkipBytes(rest);
      if (skip_ != Skip::None) break;
      continue;
    }
    // Whatever was pasted before it, the end marker ends the paste.
    const Parser* reading = &parser;
    if (!pasting_) {
      pastedEnd = kNotKnown;
    } else if (pastedEnd == kNotKnown) {
      pastedEnd = pos + PastedBefore(rest, ended);
    }
    if (pastedEnd != kNotKnown && pos < pastedEnd && pastedEnd < pending_.size()) {
      rest = rest.substr(0, pastedEnd - pos);
      if (ended) reading = &beforeEnd;
    }
    const Parser::Match m = reading->One(rest, 0, 0);
    if (m.kind == Parser::Kind::Need) {
      if (rest.size() > kMaxSequence) {
        skip_ = m.skip;
        pos += rest.size();
        // A string's last ESC may start its ST: the skipping decides on it with the next byte.
        if (skip_ == Skip::String && At(rest, rest.size() - 1) == kEsc) --pos;
      }
      break;
    }
    if (m.kind == Parser::Kind::PasteStart || m.kind == Parser::Kind::PasteEnd) {
      pasting_ = m.kind == Parser::Kind::PasteStart;
      pastedCr_ = false;
    } else if (pasting_) {
      if (m.kind == Parser::Kind::Key) TypePasted(m.key, At(rest, 0) == kEsc || m.sequence, out);
    } else if (m.kind == Parser::Kind::Key) {
      out.emplace_back(m.key);
    }
    if (m.kind == Parser::Kind::Mouse && !pasting_) out.emplace_back(m.mouse);
    if (m.kind == Parser::Kind::Answer) {
      out.emplace_back(
          TerminalAnswer{rest[1] == '[' ? '?' : rest[1], std::string(rest.substr(m.bodyAt, m.bodyLength))});
    }
    pos += std::max<std::size_t>(m.len, 1);
  }
  Spend(pos);
}

std::size_t KeyDecoder::PastedBefore(std::string_view bytes, bool& ended) {
  const std::size_t marker = bytes.find(kPasteEndMarker);
  ended = marker != std::string_view::npos;
  if (ended) return marker;
  // The last ESC may start the marker, its rest still on the way.
  const std::size_t esc = bytes.rfind(static_cast<char>(kEsc));
  if (esc != std::string_view::npos && kPasteEndMarker.starts_with(bytes.substr(esc))) return esc;
  return bytes.size();
}

void KeyDecoder::Keep(std::string_view bytes) {
  if (pending_.size() + bytes.size() > pending_.capacity()) {
    // Grown here, so that the old buffer is wiped before it is freed.
    std::string larger;
    larger.reserve(std::max(pending_.size() + bytes.size(), 2 * pending_.capacity()));
    larger.append(pending_);
    WipeSecret(pending_);
    pending_.swap(larger);
  }
  pending_.append(bytes);
}

void KeyDecoder::Spend(std::size_t count) {
  const std::size_t had = pending_.size();
  pending_.erase(0, count);
  const std::size_t left = pending_.size();
  // The places the rest moved down from: within the capacity, so no new buffer.
  pending_.resize(had);
  WipeBytes(pending_.data() + left, had - left);
  pending_.resize(left);
}

// Consumes the bytes of the sequence being skipped, by the rules the parser uses for its end.
std::size_t KeyDecoder::SkipBytes(std::string_view bytes) {
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const unsigned char c = At(bytes, i);
    if (skip_ == Skip::String) {
      if (c == kBel) {
        skip_ = Skip::None;
        return i + 1;
      }
      if (c != kEsc) continue;
      if (i + 1 == bytes.size()) return i;  // wait for the byte after ESC
      skip_ = Skip::None;
      return At(bytes, i + 1) == '\\' ? i + 2 : i;
    }
    const bool body = skip_ == Skip::Csi ? IsParameter(c) || IsIntermediate(c) : IsParameter(c);
    if (body) continue;
    skip_ = Skip::None;
    return IsFinal(c) ? i + 1 : i;
  }
  return i;
}

}  // namespace merivand
