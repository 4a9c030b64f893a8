/*
 * Builds the table that pairs the byte strings a terminal sends for its special keys with the key
 * presses they mean, out of the current terminfo entry. FromCurrentTerminal looks up every
 * capability name the tables here know and passes the values found to FromStrings, which works out
 * how the entry numbers its function keys and then translates name by name through KeyOfCap. The
 * lookups go through curses' global cur_term, so setupterm must have succeeded first; without it
 * the table is empty.
 */
#include "platform/terminal/terminfo_keys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// Last: term.h defines many short macros (lines, columns, ...).
#include <term.h>

namespace merivand {

namespace {

struct NamedKey {
  std::string_view name;
  KeyPress key;
};

constexpr KeyPress Ext(std::uint8_t s, std::uint8_t m = 0) { return KeyPress::Extended(s, m); }

// Scan code of the Tab key: Shift+Tab has no character, only this code.

// Capabilities that each name one key.
constexpr std::array kSingleCaps{
    NamedKey{"kcuu1", Ext(scan::Up)},
    NamedKey{"kcud1", Ext(scan::Down)},
    NamedKey{"kcub1", Ext(scan::Left)},
    NamedKey{"kcuf1", Ext(scan::Right)},
    NamedKey{"khome", Ext(scan::Home)},
    NamedKey{"kend", Ext(scan::End)},
    NamedKey{"kich1", Ext(scan::Ins)},
    NamedKey{"kdch1", Ext(scan::Del)},
    NamedKey{"kpp", Ext(scan::PgUp)},
    NamedKey{"knp", Ext(scan::PgDn)},
    NamedKey{"kbs", KeyPress::Char(8)},
    NamedKey{"kent", KeyPress::Char(13)},
    NamedKey{"kcbt", Ext(scan::Tab, ModShift)},
    NamedKey{"ka1", Ext(scan::Home)},
    NamedKey{"ka3", Ext(scan::PgUp)},
    NamedKey{"kc1", Ext(scan::End)},
    NamedKey{"kc3", Ext(scan::PgDn)},
    NamedKey{"kri", Ext(scan::Up, ModShift)},
    NamedKey{"kind", Ext(scan::Down, ModShift)},
    NamedKey{"kUP", Ext(scan::Up, ModShift)},
    NamedKey{"kDN", Ext(scan::Down, ModShift)},
    NamedKey{"kLFT", Ext(scan::Left, ModShift)},
    NamedKey{"kRIT", Ext(scan::Right, ModShift)},
    NamedKey{"kHOM", Ext(scan::Home, ModShift)},
    NamedKey{"kEND", Ext(scan::End, ModShift)},
    NamedKey{"kIC", Ext(scan::Ins, ModShift)},
    NamedKey{"kDC", Ext(scan::Del, ModShift)},
    NamedKey{"kPRV", Ext(scan::PgUp, ModShift)},
    NamedKey{"kNXT", Ext(scan::PgDn, ModShift)},
};

// Extended capabilities for modified keys: the base name and the modifier parameter 2..8 (kUP5 is Ctrl+Up).
constexpr std::array kModifiedBases{
    NamedKey{"kUP", Ext(scan::Up)},     NamedKey{"kDN", Ext(scan::Down)},  NamedKey{"kLFT", Ext(scan::Left)},
    NamedKey{"kRIT", Ext(scan::Right)}, NamedKey{"kHOM", Ext(scan::Home)}, NamedKey{"kEND", Ext(scan::End)},
    NamedKey{"kIC", Ext(scan::Ins)},    NamedKey{"kDC", Ext(scan::Del)},   NamedKey{"kPRV", Ext(scan::PgUp)},
    NamedKey{"kNXT", Ext(scan::PgDn)},
};

// Both the last kf name looked up and the limit that keeps the group index in FunctionCap within
// its five entries.
constexpr int kMaxFunctionCap = 63;

// How an entry numbers the modified function keys beyond kf12.
enum class Layout : std::uint8_t { Unknown, Xterm, Linux, Rxvt };

KeyPress FunctionKey(int n, std::uint8_t mods = 0) { return KeyPress::Function(n, mods); }

// Expects n of at least 1, which FunctionCapNumber guarantees. kf1 to kf12 are the plain keys in
// every layout; a higher number means nothing until the layout is known, so with Unknown it gives
// no key.
std::optional<KeyPress> FunctionCap(int n, Layout layout) {
  if (n >= 1 && n <= 12) return FunctionKey(n);
  switch (layout) {
    case Layout::Xterm: {
      // Groups of twelve: Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
      constexpr std::array<std::uint8_t, 5> kGroups{ModShift, ModCtrl, ModCtrl | ModShift, ModAlt, ModAlt | ModShift};
      if (n > kMaxFunctionCap) return std::nullopt;
      // The first twelve were handled above, so the group index starts at 0: kf13 gives F1 with
      // group 0 (Shift), and kf63 gives 62 % 12 + 1 = F3 with group 62 / 12 - 1 = 4 (Alt+Shift).
      return FunctionKey((n - 1) % 12 + 1, kGroups[static_cast<std::size_t>((n - 1) / 12 - 1)]);
    }
    case Layout::Linux:
      if (n <= 20) return FunctionKey(n - 12, ModShift);
      return std::nullopt;
    case Layout::Rxvt:
      // Shift+F1 and Shift+F2 send the strings of F11 and F12, so kf13 is Shift+F3.
      if (n <= 22) return FunctionKey(n - 10, ModShift);
      return std::nullopt;
    case Layout::Unknown:
      break;
  }
  return std::nullopt;
}

std::optional<int> FunctionCapNumber(std::string_view name) {
  // At most two digits get through, so n cannot overflow below. "kf" alone is too short, and kf0
  // falls to the range check.
  if (!name.starts_with("kf") || name.size() < 3 || name.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : name.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxFunctionCap) return std::nullopt;
  return n;
}

std::optional<KeyPress> KeyOfCap(std::string_view name, Layout layout) {
  // Exact names go first: kUP by itself is Shift+Up here, and only with a digit after it does it
  // reach the modified bases below.
  for (const NamedKey& cap : kSingleCaps) {
    if (cap.name == name) return cap.key;
  }
  if (auto n = FunctionCapNumber(name)) return FunctionCap(*n, layout);
  for (const NamedKey& base : kModifiedBases) {
    if (name.size() == base.name.size() + 1 && name.starts_with(base.name)) {
      const char m = name.back();
      if (m < '2' || m > '8') return std::nullopt;
      KeyPress key = base.key;
      // The parameter is one more than the modifier bits: kUP5 gives '5' - '1' = 4, which is Ctrl.
      // The Mod constants must keep these bit values. The assignment replaces the base key's
      // modifiers, which are 0 in that table.
      key.mods = static_cast<std::uint8_t>(m - '1');
      return key;
    }
  }
  return std::nullopt;
}

// Keeps printable strings out of the table, where they would turn ordinary typed text into a
// special key. Escape (0x1B), backspace (0x08) and DEL (0x7F) pass.
bool StartsWithControl(const std::string& value) {
  if (value.empty()) return false;
  // As a plain char, a byte from 0x80 up could be negative and pass the test for less than 0x20.
  const auto first = static_cast<unsigned char>(value.front());
  return first < 0x20 || first == 0x7F;
}

}  // namespace

TerminfoKeys TerminfoKeys::FromStrings(const std::vector<std::pair<std::string, std::string>>& capNameToValue) {
  std::string kf1;
  std::string kf13;
  std::string kf21;
  // A pass of its own, because the layout must be settled before any kf name is translated and the
  // names may come in any order.
  for (const auto& [name, value] : capNameToValue) {
    if (name == "kf1") kf1 = value;
    if (name == "kf13") kf13 = value;
    if (name == "kf21") kf21 = value;
  }
  Layout layout = Layout::Unknown;
  if (kf13 == "\x1b[1;2P") layout = Layout::Xterm;
  // rxvt-unicode's entries stop at kf20, so its F1 tells it from the Linux console (CSI [ A).
  if (kf13 == "\x1b[25~") layout = kf21 == "\x1b[23$" || kf1 == "\x1b[11~" ? Layout::Rxvt : Layout::Linux;

  TerminfoKeys keys;
  for (const auto& [name, value] : capNameToValue) {
    if (!StartsWithControl(value)) continue;
    // Names with no known key are dropped. Different names may carry the same string; each then
    // adds its own entry, in the order of the list.
    if (auto key = KeyOfCap(name, layout)) keys.entries.emplace_back(value, *key);
  }
  return keys;
}

TerminfoKeys TerminfoKeys::FromCurrentTerminal() {
  // No entry has been set up: an empty table, and no lookups.
  if (cur_term == nullptr) return {};
  std::vector<std::string> names;
  names.reserve(std::size(kSingleCaps));
  for (const NamedKey& cap : kSingleCaps) names.emplace_back(cap.name);
  for (int n = 1; n <= kMaxFunctionCap; ++n) names.push_back("kf" + std::to_string(n));
  for (const NamedKey& base : kModifiedBases) {
    for (char m = '2'; m <= '8'; ++m) names.push_back(std::string(base.name) + m);
  }
  std::vector<std::pair<std::string, std::string>> caps;
  for (const std::string& name : names) {
    if (std::string value = TerminfoString(name.c_str()); !value.empty()) caps.emplace_back(name, std::move(value));
  }
  return FromStrings(caps);
}

std::string TerminfoString(const char* name) {
  // Null stands for two cases, no entry set up and a capability this entry lacks; callers get an
  // empty string for both.
  const char* value = cur_term != nullptr ? tigetstr(name) : nullptr;
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(std::intptr_t{-1})) return {};
  return value;
}

}  // namespace merivand
