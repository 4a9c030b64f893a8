#include "print/contact_card.h"

#include <optional>
#include <string_view>
#include <vector>

namespace merivand {

namespace {

// The fields of the form, by their numbers.
constexpr int kName = 1;
constexpr int kAddress1 = 2;
constexpr int kAddress2 = 3;
constexpr int kCity = 4;
constexpr int kPhone = 5;
// From the insurance company to the driving licence: the note.
constexpr int kFirstNoted = 6;

// A value as the card holds it: without the spaces around it.
std::string Trimmed(const std::optional<std::string>& value) {
  if (!value) return {};
  const std::size_t first = value->find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value->substr(first, value->find_last_not_of(' ') - first + 1);
}

// A text value with the escapes of the contact format: backslash, comma,
// semicolon and line ends. A hand-edited value may hold a loose LF or CR, or
// the two together, which is one line end: no bare CR or LF reaches the card,
// where it would end the contact's line.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ',':
      case ';':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\n':
      case '\r':
        out += "\\n";
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) ++i;
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The escaped texts joined by an escaped line end, the empty ones left out.
std::string Lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (!out.empty()) out += "\\n";
    out += Escaped(text);
  }
  return out;
}

}  // namespace

std::string VCardOf(const ModuleState& st, const SavedForm& form) {
  auto value = [&form](int k) { return Trimmed(form.values[static_cast<std::size_t>(k)]); };
  const std::string crlf = "\r\n";
  std::string card = "BEGIN:VCARD" + crlf + "VERSION:3.0" + crlf;

  // The name, which the format requires even when empty: the family name is
  // its last word, the given names the words before it.
  const std::string name = value(kName);
  const std::size_t lastSpace = name.find_last_of(' ');
  const std::string family = lastSpace == std::string::npos ? name : name.substr(lastSpace + 1);
  std::string given = lastSpace == std::string::npos ? std::string() : name.substr(0, lastSpace);
  given.erase(given.find_last_not_of(' ') + 1);
  card += "N:" + Escaped(family) + ";" + Escaped(given) + ";;;" + crlf;
  card += "FN:" + Escaped(name) + crlf;

  // The two address lines as the street, the city line whole as the place.
  const std::string street = Lines({value(kAddress1), value(kAddress2)});
  const std::string city = value(kCity);
  if (!street.empty() || !city.empty()) card += "ADR:;;" + street + ";" + Escaped(city) + ";;;" + crlf;

  if (const std::string phone = value(kPhone); !phone.empty()) card += "TEL;TYPE=VOICE:" + Escaped(phone) + crlf;

  // The other particulars, each under its label as on the form.
  std::vector<std::string> noted;
  for (int k = kFirstNoted; k <= st.EntryCount(); ++k) {
    const std::string v = value(k);
    if (!v.empty()) noted.push_back(st.FieldLabels[static_cast<std::size_t>(k)] + " " + v);
  }
  if (const std::string note = Lines(noted); !note.empty()) card += "NOTE:" + note + crlf;

  card += "END:VCARD" + crlf;
  return card;
}

}  // namespace merivand
