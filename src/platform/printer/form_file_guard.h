// The form file must never become the printer: a print-out appended to the
// file it is read from grows it until the disk is full.
#pragma once

#include <string>

namespace merivand {

// Where the program keeps its form file (a name matched regardless of ASCII
// case, as the form file is). An empty name guards nothing.
struct FormFilePlace {
  std::string directory = ".";
  std::string name;
};

// True when `path` names the form file (it need not exist yet).
bool NamesTheFormFile(const std::string& path, const FormFilePlace& form);

// True when the open `fd` is the form file under any name (a link).
bool IsTheFormFile(int fd, const FormFilePlace& form);

}  // namespace merivand
