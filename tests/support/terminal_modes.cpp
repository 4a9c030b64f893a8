/*
 * Compares two termios field by field and collects the differences in one stream, the wanted value
 * on the left. The speeds go through their accessors because where they are stored varies between
 * systems.
 */
#include "support/terminal_modes.h"

#include <sstream>

namespace merivand::testing {

std::string ModesDiff(const termios& want, const termios& got) {
  std::ostringstream out;
  auto field = [&](const char* name, unsigned long a, unsigned long b) {
    // Flags read best in octal; the stream returns to decimal for the control characters written
    // later.
    if (a != b) out << name << " 0" << std::oct << a << " != 0" << b << std::dec << "; ";
  };
  field("c_iflag", want.c_iflag, got.c_iflag);
  field("c_oflag", want.c_oflag, got.c_oflag);
  field("c_cflag", want.c_cflag, got.c_cflag);
  field("c_lflag", want.c_lflag, got.c_lflag);
  field("ispeed", cfgetispeed(&want), cfgetispeed(&got));
  field("ospeed", cfgetospeed(&want), cfgetospeed(&got));
  for (int i = 0; i < NCCS; ++i) {
    // The unary plus makes the control character an int, so its number is printed and not the
    // character itself.
    if (want.c_cc[i] != got.c_cc[i]) out << "c_cc[" << i << "] " << +want.c_cc[i] << " != " << +got.c_cc[i] << "; ";
  }
  return out.str();
}

}  // namespace merivand::testing
