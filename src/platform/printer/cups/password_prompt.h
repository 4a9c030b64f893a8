// How the spooler client gets a password the scheduler asks for: from the
// program's own prompt, never the library's one on the terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace merivand {

// Asks the user for USER's password on HOST; no answer when the user gives
// up. Empty: nobody to ask, the request is refused.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user, const std::string& host)>;

}  // namespace merivand
