// The terminal modes the program takes for its run besides the screen (the
// keypad, the cursor's colour and shape), and the bytes that give each back
// as the terminal had it.
#pragma once

#include <string>

#include "platform/terminal/terminal_capabilities.h"

namespace merivand {

// Keypad transmit mode, pastes marked as such, and a cursor that shows on black. Sent with every full
// repaint, so that the continue after a stop takes them again.
void AppendTakeOver(const TerminalCapabilities& caps, std::string& out);

// The keypad, unmarked pastes, the cursor's colour, and its shape when the program changed it:
// the shape the terminal reported at start, else its own default.
void AppendHandBack(const TerminalCapabilities& caps, bool shapeChanged, std::string& out);

}  // namespace merivand
