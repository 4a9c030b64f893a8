// Whether a spooler queue takes a PDF that the program draws itself: its
// document formats include PDF, and it is not a raw queue (which lists every
// format, passes the bytes on untouched, and so wants the printer's own).
#pragma once

#include "platform/printer/cups/cups_connection.h"
#include "platform/printer/cups/cups_destination.h"

namespace merivand {

// Asks the queue of `dest` (found over `connection`, an open one) for its
// document formats and its model; false when it does not answer.
bool QueueTakesPdf(CupsConnection& connection, const CupsDestination& dest);

}  // namespace merivand
