/*
 * Compares a printer target with the form file in two ways, by path and by the identity of an open
 * file. NamesTheFormFile needs nothing opened, so it can refuse a form file before an opening
 * would create it; IsTheFormFile catches a link that leads to it under another name. Both answer
 * false when no form name is set.
 */
#include "platform/printer/form_file_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace merivand {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StatOf(const std::string& path, struct stat& info) { return stat(path.c_str(), &info) == 0; }

}  // namespace

bool NamesTheFormFile(const std::string& path, const FormFilePlace& form) {
  if (form.name.empty()) return false;
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!SameIgnoringCase(base, form.name)) return false;
  // "lpt.txt" is looked for in ".", "/lpt.txt" in "/" and "out/lpt.txt" in "out".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat there {};
  struct stat home {};
  return StatOf(directory, there) && StatOf(form.directory, home) && SameFile(there, home);
}

bool IsTheFormFile(int fd, const FormFilePlace& form) {
  struct stat target {};
  if (form.name.empty() || fstat(fd, &target) != 0) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(form.directory.c_str()), closedir);
  if (!dir) return false;
  // The directory is scanned because the spelling on disk may differ in case from form.name, and
  // more than one entry may match.
  while (const dirent* entry = readdir(dir.get())) {
    struct stat info {};
    if (SameIgnoringCase(entry->d_name, form.name) && StatOf(form.directory + "/" + entry->d_name, info) &&
        SameFile(info, target))
      return true;
  }
  return false;
}

}  // namespace merivand
