#include "platform/pdf/pdf_document.h"

#include <algorithm>
#include <cstddef>

#include "platform/pdf/cairo_library.h"
#include "platform/text/cp437.h"

namespace merivand {

namespace {

// Points: A4, 10 points a character (80 columns are 48 characters' width
// less than the sheet), 12 points a line (six lines an inch, as a printer).
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kSheetWidth = 210.0 * kPointsPerMm;
constexpr double kSheetHeight = 297.0 * kPointsPerMm;
constexpr double kFontSize = 10.0;
constexpr double kLinePitch = 12.0;
constexpr double kLeft = 20.0 * kPointsPerMm;
constexpr double kTop = (kSheetHeight - kPdfSheetLines * kLinePitch) / 2.0;
// The baseline's place in its line.
constexpr double kBaseline = 0.8 * kLinePitch;
constexpr const char* kFont = "DejaVu Sans Mono";

// The code's modules: 1 mm where the code, quiet zone included, stays within
// 70 mm; smaller for a bigger code, down to 0.5 mm at kDrawnCodeModules.
constexpr double kLargestModule = 1.0 * kPointsPerMm;
constexpr double kCodeWidth = 70.0 * kPointsPerMm;
constexpr int kQuietModules = 4;

std::string Utf8Of(const std::string& cp437) {
  std::string utf8;
  for (const char byte : cp437) AppendUtf8(utf8, UnicodeOf(static_cast<std::uint8_t>(byte)));
  // Trailing spaces draw nothing.
  utf8.erase(utf8.find_last_not_of(' ') + 1);
  return utf8;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

class Sheets {
 public:
  Sheets(const CairoLibrary& cairo, cairo_t* cr) : cairo_(cairo), cr_(cr) {}

  void Line(const std::string& cp437) {
    // A page longer than a sheet goes on over the next, as on paper.
    if (line_ == kPdfSheetLines) EndSheet();
    const std::string utf8 = Utf8Of(cp437);
    if (!utf8.empty()) {
      cairo_.moveTo(cr_, kLeft, kTop + line_ * kLinePitch + kBaseline);
      cairo_.showText(cr_, utf8.c_str());
    }
    ++line_;
  }

  // The code under the lines so far: one path of each row's runs of dark
  // modules, filled at once, so that no seam shows between two modules.
  void Code(const QrSymbol& code) {
    const int modules = code.size + 2 * kQuietModules;
    const double module = std::min(kLargestModule, kCodeWidth / modules);
    double top = kTop + line_ * kLinePitch;
    if (top + modules * module > kSheetHeight - kTop) {
      EndSheet();
      top = kTop;
    }
    const double left = kLeft + kQuietModules * module;
    top += kQuietModules * module;
    for (int row = 0; row < code.size; ++row) {
      for (int column = 0; column < code.size;) {
        if (!code.Dark(row, column)) {
          ++column;
          continue;
        }
        const int start = column;
        while (column < code.size && code.Dark(row, column)) ++column;
        cairo_.rectangle(cr_, left + start * module, top + row * module, (column - start) * module, module);
      }
    }
    cairo_.fill(cr_);
    // Nothing goes under the code on its sheet.
    line_ = kPdfSheetLines;
  }

  void EndSheet() {
    cairo_.showPage(cr_);
    line_ = 0;
  }

 private:
  const CairoLibrary& cairo_;
  cairo_t* cr_;
  int line_ = 0;
};

}  // namespace

PdfOutcome DrawPdf(const std::vector<DrawnPage>& pages, const std::string& title, std::string& pdf) {
  const CairoLibrary* cairo = CairoLibrary::Get();
  if (cairo == nullptr) return PdfOutcome::NoLibrary;
  pdf.clear();
  cairo_surface_t* surface = cairo->pdfSurfaceCreateForStream(Append, &pdf, kSheetWidth, kSheetHeight);
  cairo->pdfSurfaceSetMetadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo->pdfSurfaceSetMetadata(surface, CAIRO_PDF_METADATA_CREATOR, "MeriVand");
  cairo_t* cr = cairo->create(surface);
  cairo->selectFontFace(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo->setFontSize(cr, kFontSize);
  cairo->setSourceRgb(cr, 0, 0, 0);
  Sheets sheets(*cairo, cr);
  for (const DrawnPage& page : pages) {
    for (const std::string& line : page.lines) sheets.Line(line);
    if (page.code.size > 0) sheets.Code(page.code);
    sheets.EndSheet();
  }
  const bool drawn = cairo->status(cr) == CAIRO_STATUS_SUCCESS;
  cairo->destroy(cr);
  cairo->surfaceFinish(surface);
  const bool written = cairo->surfaceStatus(surface) == CAIRO_STATUS_SUCCESS;
  cairo->surfaceDestroy(surface);
  return drawn && written ? PdfOutcome::Made : PdfOutcome::Failed;
}

}  // namespace merivand
