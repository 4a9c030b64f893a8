// What the program needs of this machine before it takes the terminal: file
// descriptors for the terminal, its pipes, the form file and the printer;
// the memory, the stack and a thread for the keyboard. Asked first, so that a program
// started under too tight limits says so and leaves the terminal untouched,
// rather than failing half-way with the screen drawn.
#pragma once

#include <string>

namespace merivand {

// Empty when everything is there; else one line saying what is missing and
// which limit withholds it ("too few file descriptors: ... (ulimit -n)").
std::string MissingForStartUp();

}  // namespace merivand
