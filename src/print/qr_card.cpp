#include "print/qr_card.h"

#include <utility>

#include "contracts/drawing.h"
#include "contracts/run_time_error.h"
#include "print/contact_card.h"
#include "print/print_form.h"
#include "session/transfers.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

constexpr const char* kTitle = "    Driver's Particulars As A Contact: Scan The Code With A Phone Camera";
constexpr const char* kTooMuch = "Too much to fit in one code";
constexpr const char* kEmptyForm = "Nothing in the form to put in a code";

// Code page 437's blocks: both module rows dark, the upper, the lower.
constexpr char kFullBlock = static_cast<char>(219);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kLowerHalf = static_cast<char>(220);

// Never a card that cannot be read or holds nothing: the menu row says why
// for five seconds, as the missing-file message does, then a fresh main
// screen.
[[noreturn]] void RefuseCard(Session& s, const char* why) {
  Runtime& io = s.io;
  ModuleState& st = s.state;
  // 1. Blank the menu row.
  io.MoveCursor(st.MenuRow, 1);
  io.PrintLine(st.BlankBar);
  // 2. The message in light green.
  io.MoveCursor(st.MenuRow, 8);
  io.SetColour(10, 0);
  io.PrintLine(why);
  // 3. Five seconds, shorter if a key is pressed.
  io.Pause(5);
  // 4. The key that ended the pause is dropped.
  st.KeyText = io.ReadKey();
  // 5. A fresh main screen.
  RestartProgram(s);
}

}  // namespace

QrCodes::Outcome FitCode(QrCodes& codes, std::string_view text, QrSymbol& symbol, QrLevel& level, int widest) {
  for (const QrLevel tried : {QrLevel::H, QrLevel::Q, QrLevel::M, QrLevel::L}) {
    QrSymbol made;
    const QrCodes::Outcome outcome = codes.Make(text, tried, made);
    if (outcome == QrCodes::Outcome::NoLibrary) return outcome;
    if (outcome == QrCodes::Outcome::Made && made.size + 2 * kQuietZone <= widest) {
      symbol = std::move(made);
      level = tried;
      return outcome;
    }
  }
  return QrCodes::Outcome::TooMuch;
}

CardOutcome MakeQrCard(QrCodes* codes, const ModuleState& st, const SavedForm& form, int widest, QrCard& card) {
  if (codes == nullptr) return CardOutcome::NoLibrary;
  if (form.cut) return CardOutcome::TooMuch;
  const std::string contact = ContactCardOf(st, form);
  if (contact.empty()) return CardOutcome::EmptyForm;
  switch (FitCode(*codes, contact, card.symbol, card.level, widest)) {
    case QrCodes::Outcome::Made:
      card.title = kTitle;
      return CardOutcome::Made;
    case QrCodes::Outcome::NoLibrary:
      return CardOutcome::NoLibrary;
    case QrCodes::Outcome::TooMuch:
      break;
  }
  return CardOutcome::TooMuch;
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
    std::string FormLine;
    const bool whole = io.ReadFileLineHead(kChannel, FormLine, kLineKept);
    TakeFormLine(st, FormLine, whole, form);
    if (io.EndOfData(kChannel)) break;
    io.BeginStep();
  }
  // 5. The form is read.
  io.CloseAllFiles();
  // 6. The card, its code as sure to be read as the line allows.
  io.BeginStep();
  // A printer that draws its pages takes a bigger code in square modules.
  const bool drawn = io.PrinterTakesDrawing();
  QrCard card;
  switch (MakeQrCard(io.Machine().qrCodes, st, form, drawn ? kDrawnCodeModules : kCardColumns, card)) {
    case CardOutcome::NoLibrary:
      Raise(err::DeviceUnavailable, "QR codes: libqrencode is not installed");
    case CardOutcome::EmptyForm:
      RefuseCard(s, kEmptyForm);
    case CardOutcome::TooMuch:
      RefuseCard(s, kTooMuch);
    case CardOutcome::Made:
      break;
  }
  PrinterChannel& printer = io.Printer();
  printer.NamePage(kCardJobTitle);
  if (drawn) {
    // 7. The title and the code as a page of their own.
    io.PrinterDraw(DrawnPage{{card.title}, std::move(card.symbol)});
    RestartProgram(s);
  }
  const std::vector<std::string> lines = CardLines(card.symbol);
  // 7. The card is whole on one page: one that holds anything already, and
  // has no room left for the card on the shortest page, is ejected first.
  const int onPage = printer.PageLines();
  if (onPage > 0 && onPage + 1 + static_cast<int>(lines.size()) > kShortestPage) io.PrinterText("\f");
  // 8. The title.
  io.PrinterLine(card.title);
  // 9. The code, a line at a time; no form feed follows (F5 ejects).
  for (const std::string& line : lines) io.PrinterLine(line);
  // 10. A fresh main screen.
  RestartProgram(s);
}

}  // namespace merivand
