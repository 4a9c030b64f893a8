// Printed pages drawn as one PDF document with cairo: A4 sheets of 66 lines
// of 80 columns, the text in DejaVu Sans Mono (it has every character of
// code page 437), a code in square modules under the lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/drawing.h"

namespace merivand {

// A sheet holds as many lines as a 66-line printer's page; a page of more
// lines goes on over the next sheet, as on paper.
inline constexpr int kPdfSheetLines = 66;

enum class PdfOutcome : std::uint8_t { Made, NoLibrary, Failed };

// The pages, one sheet each at least, as the bytes of one PDF document with
// `title` (UTF-8) as its title. NoLibrary when cairo is not installed (it is
// loaded at the first call).
PdfOutcome DrawPdf(const std::vector<DrawnPage>& pages, const std::string& title, std::string& pdf);

}  // namespace merivand
