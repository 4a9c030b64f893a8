#include "print/qr_card.h"

#include <optional>

#include "print/print_form.h"
#include "services/run_time_error.h"
#include "shell/transfers.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

// The fields of the form, by their numbers.
constexpr int kName = 1;
constexpr int kAddress1 = 2;
constexpr int kAddress2 = 3;
constexpr int kCity = 4;
constexpr int kPhone = 5;
// From the insurance company to the driving licence: the note.
constexpr int kFirstNoted = 6;

constexpr const char* kTitle = "    Driver's Particulars As A Contact: Scan The Code With A Phone Camera";
constexpr const char* kTooMuch = "Too much to fit in one code";

// Code page 437's blocks: both module rows dark, the upper, the lower.
constexpr char kFullBlock = static_cast<char>(219);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kLowerHalf = static_cast<char>(220);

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

QrCodes::Outcome FitCode(QrCodes& codes, std::string_view text, QrSymbol& symbol, QrLevel& level) {
  for (const QrLevel tried : {QrLevel::H, QrLevel::Q, QrLevel::M, QrLevel::L}) {
    QrSymbol made;
    const QrCodes::Outcome outcome = codes.Make(text, tried, made);
    if (outcome == QrCodes::Outcome::NoLibrary) return outcome;
    if (outcome == QrCodes::Outcome::Made && made.size + 2 * kQuietZone <= kCardColumns) {
      symbol = std::move(made);
      level = tried;
      return outcome;
    }
  }
  return QrCodes::Outcome::TooMuch;
}

std::vector<std::string> CardLines(const QrSymbol& symbol) {
  const int width = symbol.size + 2 * kQuietZone;
  auto dark = [&symbol](int row, int column) {
    const int r = row - kQuietZone;
    const int c = column - kQuietZone;
    return r >= 0 && r < symbol.size && c >= 0 && c < symbol.size && symbol.Dark(r, c);
  };
  std::vector<std::string> lines;
  for (int row = 0; row < width; row += 2) {
    std::string line(static_cast<std::size_t>(width), ' ');
    for (int column = 0; column < width; ++column) {
      const bool upper = dark(row, column);
      const bool lower = dark(row + 1, column);
      char& cell = line[static_cast<std::size_t>(column)];
      if (upper && lower) {
        cell = kFullBlock;
      } else if (upper) {
        cell = kUpperHalf;
      } else if (lower) {
        cell = kLowerHalf;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void PrintQrCard(Session& s) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // 1. Whatever goes wrong from here shows the missing-file message.
  ArmErrorHandler(s, FileErrorHandler);
  // 2. Nothing else may be open.
  io.CloseAllFiles();
  // 3. Open the form file.
  io.OpenForReading(st.FormFileName, kChannel);
  // 4. Each line's value by the form's own layout, to the end of its data.
  SavedForm form = EmptySavedForm(st);
  for (;;) {
    io.BeginStep();
    std::string FormLine;
    const bool whole = ReadLineHead(io.Files(), kChannel, FormLine);
    TakeFormLine(st, FormLine, whole, form);
    if (io.EndOfData(kChannel)) break;
    io.BeginStep();
  }
  // 5. The form is read.
  io.CloseAllFiles();
  // 6. The code, as sure to be read as the line allows; a value longer than
  // its line's head is more than any code holds.
  io.BeginStep();
  QrSymbol symbol;
  QrLevel level = QrLevel::L;
  QrCodes::Outcome outcome = QrCodes::Outcome::TooMuch;
  if (QrCodes* codes = io.Machine().qrCodes; codes == nullptr) {
    outcome = QrCodes::Outcome::NoLibrary;
  } else if (!form.cut) {
    outcome = FitCode(*codes, VCardOf(st, form), symbol, level);
  }
  if (outcome == QrCodes::Outcome::NoLibrary) Raise(err::DeviceUnavailable, "QR codes: libqrencode is not installed");
  if (outcome == QrCodes::Outcome::TooMuch) {
    // Never a card that cannot be read: the menu row says why, as the
    // missing-file message does.
    // 7. Blank the menu row.
    io.MoveCursor(st.MenuRow, 1);
    io.PrintLine(st.BlankBar);
    // 8. The message in light green.
    io.MoveCursor(st.MenuRow, 8);
    io.SetColour(10, 0);
    io.PrintLine(kTooMuch);
    // 9. Five seconds, shorter if a key is pressed.
    io.Pause(5);
    // 10. The key that ended the pause is dropped.
    st.KeyText = io.ReadKey();
    // 11. A fresh main screen.
    RestartProgram(s);
  }
  // 12. The title.
  io.PrinterLine(kTitle);
  // 13. The code, a line at a time; no form feed follows (F5 ejects).
  for (const std::string& line : CardLines(symbol)) io.PrinterLine(line);
  // 14. A fresh main screen.
  RestartProgram(s);
}

}  // namespace merivand
