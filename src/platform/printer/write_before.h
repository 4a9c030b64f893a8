// Writing to a printer that may stop taking bytes: a FIFO, a socket, a pipe.
#pragma once

#include <functional>
#include <string_view>

#include "platform/printer/printer_deadline.h"

namespace merivand {

// Writes every byte to a non-blocking `fd`; an `fd` that stops taking bytes
// is waited for until `deadline` passes (24). `between`, when given, is asked
// at every slice and ends the write with its non-zero answer (a command that
// has ended). 0 when all went out.
int WriteBefore(int fd, std::string_view bytes, PrinterDeadline& deadline,
                const std::function<int()>& between = nullptr);

}  // namespace merivand
