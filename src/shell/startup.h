#pragma once

#include "session/session.h"

namespace merivand {

// The start-up sequence: builds the module state and the date line.
void StartUp(Session& s);

// The long date line of a "mm-dd-yyyy" date text: "October 21, 2004".
std::string LongDate(const std::vector<std::string>& monthNames, const std::string& dateText);

}  // namespace merivand
