#include "print/contact_card.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace merivand {

namespace {

// The fields of the form, by their numbers.
constexpr int kName = 1;
constexpr int kAddress1 = 2;
constexpr int kCity = 4;
constexpr int kPhone = 5;
// From the insurance company to the driving licence: the note.
constexpr int kFirstNoted = 6;

// The note's labels, by field number: short, since every byte of the card
// makes the code larger, and never a field name of the format followed by a
// colon ("TEL:"), which a reader would take for a field of its own.
constexpr std::array<std::string_view, 13> kNoteLabels{
    "", "", "", "", "", "", "Insurer: ", "Ins. tel: ", "Ins. fax: ", "Policy: ", "Car: ", "Plate: ", "License: "};

// A contact without a name is not taken as a contact.
constexpr std::string_view kNoName = "Driver";

// A value as the card holds it: without the spaces around it.
std::string Trimmed(const std::optional<std::string>& value) {
  if (!value) return {};
  const std::size_t first = value->find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value->substr(first, value->find_last_not_of(' ') - first + 1);
}

// A text value with the escapes of the format: its separators (colon,
// semicolon, comma) and the backslash. A hand-edited value may hold a loose
// LF or CR, or the two together, which is one line end: it becomes one LF,
// as between the note's lines, never a CR that a reader would show.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ':':
      case ';':
      case ',':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\n':
      case '\r':
        out.push_back('\n');
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) ++i;
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The escaped texts joined by `separator`, the empty ones left out.
std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

}  // namespace

std::string ContactCardOf(const ModuleState& st, const SavedForm& form) {
  auto value = [&form](int k) { return Trimmed(form.values[static_cast<std::size_t>(k)]); };
  bool any = false;
  for (int k = 1; k <= st.EntryCount(); ++k) any = any || !value(k).empty();
  if (!any) return {};

  // The name: the family name is its last word, the given names the words
  // before it, as the format's comma divides them.
  std::string name = value(kName);
  if (name.empty()) name = kNoName;
  const std::size_t lastSpace = name.find_last_of(' ');
  const std::string family = lastSpace == std::string::npos ? name : name.substr(lastSpace + 1);
  std::string given = lastSpace == std::string::npos ? std::string() : name.substr(0, lastSpace);
  given.erase(given.find_last_not_of(' ') + 1);
  std::string card = "MECARD:N:" + Escaped(family);
  if (!given.empty()) card += "," + Escaped(given);
  card += ";";

  // The address lines and the city line as one address, a comma between.
  std::vector<std::string> address;
  for (int k = kAddress1; k <= kCity; ++k) address.push_back(Escaped(value(k)));
  if (const std::string adr = Joined(address, "\\, "); !adr.empty()) card += "ADR:" + adr + ";";

  if (const std::string phone = value(kPhone); !phone.empty()) card += "TEL:" + Escaped(phone) + ";";

  // The other particulars, each under its short label, one a line.
  std::vector<std::string> noted;
  for (int k = kFirstNoted; k <= st.EntryCount(); ++k) {
    const std::string v = value(k);
    if (!v.empty()) noted.push_back(std::string(kNoteLabels.at(static_cast<std::size_t>(k))) + Escaped(v));
  }
  if (const std::string note = Joined(noted, "\n"); !note.empty()) card += "NOTE:" + note + ";";

  return card + ";";
}

}  // namespace merivand
