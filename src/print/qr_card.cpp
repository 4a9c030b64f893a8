#include "print/qr_card.h"

#include <utility>

#include "contracts/drawing.h"
#include "contracts/run_time_error.h"
#include "form/saved_form.h"
#include "print/contact_card.h"
#include "print/print_form.h"
#include "session/transfers.h"

namespace merivand {

namespace {

constexpr int kChannel = 1;

constexpr const char* kTitle = "    Driver's Particulars As A Contact: Scan The Code With A Phone Camera";
constexpr const char* kTooMuch = "Too much to fit in one code";

// Code page 437's blocks: both module rows dark, the upper, the lower.
constexpr char kFullBlock = static_cast<char>(219);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kLowerHalf = static_cast<char>(220);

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
  // 6. The code, as sure to be read as the line allows; a value longer than
  // its line's head is more than any code holds.
  io.BeginStep();
  // A printer that draws its pages takes a bigger code in square modules.
  const bool drawn = io.PrinterTakesDrawing();
  QrSymbol symbol;
  QrLevel level = QrLevel::L;
  QrCodes::Outcome outcome = QrCodes::Outcome::TooMuch;
  if (QrCodes* codes = io.Machine().qrCodes; codes == nullptr) {
    outcome = QrCodes::Outcome::NoLibrary;
  } else if (!form.cut) {
    outcome = FitCode(*codes, VCardOf(st, form), symbol, level, drawn ? kDrawnCodeModules : kCardColumns);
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
  if (drawn) {
    // 12. The title and the code as a page of their own.
    io.PrinterDraw(DrawnPage{{kTitle}, std::move(symbol)});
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
