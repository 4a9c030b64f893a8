/*
 * Appends control sequences and text to the caller's string in call order; nothing is sent from
 * here, and the public methods return the writer so that calls chain.
 */
#include "platform/terminal/ansi_writer.h"

#include <charconv>

namespace merivand {

namespace {
constexpr std::string_view kCsi = "\x1b[";
}  // namespace

void AnsiWriter::Number(int n) {
  // Holds the longest 32-bit int, "-2147483648", 11 characters; to_chars adds no closing zero.
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;  // an int always fits
  out_.append(buf, end);
}

AnsiWriter& AnsiWriter::MoveTo(int row, int col) {
  out_ += kCsi;
  Number(row);
  out_ += ';';
  Number(col);
  out_ += 'H';
  return *this;
}

AnsiWriter& AnsiWriter::Sgr(std::span<const int> params) {
  out_ += kCsi;
  // The separator goes before every parameter but the first: {1, 31} gives "ESC[1;31m".
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out_ += ';';
    Number(params[i]);
  }
  out_ += 'm';
  return *this;
}

AnsiWriter& AnsiWriter::EraseScreen() {
  out_ += kCsi;
  out_ += "2J";
  return *this;
}

AnsiWriter& AnsiWriter::ShowCursor(bool visible) {
  out_ += kCsi;
  out_ += visible ? "?25h" : "?25l";
  return *this;
}

AnsiWriter& AnsiWriter::CursorStyle(int n) {
  out_ += kCsi;
  Number(n);
  out_ += " q";
  return *this;
}

AnsiWriter& AnsiWriter::LinuxCursor(int n) {
  out_ += kCsi;
  out_ += '?';
  Number(n);
  out_ += 'c';
  return *this;
}

AnsiWriter& AnsiWriter::CursorColour(std::string_view colour) {
  // An OSC string runs until its terminator, here BEL, so the colour itself must hold no control
  // characters.
  out_ += "\x1b]12;";
  out_ += colour;
  out_ += '\a';
  return *this;
}

AnsiWriter& AnsiWriter::ResetCursorColour() {
  out_ += "\x1b]112\a";
  return *this;
}

AnsiWriter& AnsiWriter::Bell() {
  out_ += '\a';
  return *this;
}

AnsiWriter& AnsiWriter::BracketedPaste(bool on) {
  out_ += on ? "\x1b[?2004h" : "\x1b[?2004l";
  return *this;
}

AnsiWriter& AnsiWriter::Text(std::string_view text) {
  // Nothing is converted or escaped: the text must already be in the terminal's encoding.
  out_ += text;
  return *this;
}

}  // namespace merivand
