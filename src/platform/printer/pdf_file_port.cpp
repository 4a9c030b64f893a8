/*
 * Gathers the printer's bytes as pages in memory and redraws the whole PDF from them each time it
 * is published. Writing and drawing mark the pages as changed; publishing writes a scratch file
 * and renames it over the target, so a reader meets either the old file or the new one. The mark
 * is cleared only on success or when there is no page, so after a failure the next publishing
 * tries again with all pages.
 */
#include "platform/printer/pdf_file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/pdf/pdf_document.h"
#include "platform/printer/file_port.h"
#include "contracts/run_time_error.h"

namespace merivand {

namespace {

constexpr const char* kDocumentTitle = "MeriVand.Txt";

// The file a link names is replaced, not the link; a missing file is made.
std::string FileBehind(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The new file's name beside the old one, made fresh by this process.
std::string ScratchName(const std::string& target) {
  static std::atomic<unsigned> made{0};
  const auto slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // "out/a.pdf" in process 1234 gives "out/.a.pdf.1234.0", then "out/.a.pdf.1234.1". Staying in
  // the target's directory matters because rename cannot cross file systems.
  return directory + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(made++);
}

}  // namespace

bool NamesAPdfFile(std::string_view path) {
  // Keeps the subtraction below from wrapping round; the bare name ".pdf" is just long enough and
  // counts as a PDF.
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return end[0] == '.' && lower(end[1]) == 'p' && lower(end[2]) == 'd' && lower(end[3]) == 'f';
}

void PrintedPages::Take(std::string_view bytes) {
  for (const char byte : bytes) {
    switch (byte) {
      case '\r':
        at_ = 0;
        break;
      case '\n':
        // The column is kept, as only CR returns it to 0: "ab\ncd" puts "cd" under columns 2 and 3
        // of the next line, with two spaces before it.
        EndLine();
        break;
      case '\f':
        EndPage();
        break;
      case '\b':
        if (at_ > 0) --at_;
        break;
      case '\0':
        break;
      default:
        begun_ = true;
        if (at_ >= line_.size()) line_.resize(at_ + 1, ' ');
        // A space printed over a character leaves it.
        if (byte != ' ') line_[at_] = byte;
        ++at_;
    }
  }
}

void PrintedPages::EndLine() {
  begun_ = true;
  page_.lines.push_back(std::move(line_));
  line_.clear();
}

void PrintedPages::EndPage() {
  // An unfinished line still belongs to this page. "\n\f" gives a page with one empty line, while
  // a second "\f" straight after finds nothing begun and adds none.
  if (!line_.empty()) EndLine();
  if (!begun_) return;
  pages_.push_back(std::move(page_));
  page_ = {};
  begun_ = false;
}

void PrintedPages::Add(DrawnPage page) {
  EndPage();
  at_ = 0;
  pages_.push_back(std::move(page));
}

std::vector<DrawnPage> PrintedPages::Pages() const {
  // Works on a copy, so publishing in the middle of a page does not end it and later bytes go on
  // in the same line.
  std::vector<DrawnPage> pages = pages_;
  if (begun_) {
    pages.push_back(page_);
    if (!line_.empty()) pages.back().lines.push_back(line_);
  }
  return pages;
}

PdfFilePort::PdfFilePort(std::string path, FormFilePlace form, std::chrono::milliseconds timeout, StopCheck stop)
    : path_(std::move(path)), form_(std::move(form)), timeout_(timeout), stop_(std::move(stop)) {}

PdfFilePort::~PdfFilePort() { Publish(); }

int PdfFilePort::Open() {
  if (NamesTheFormFile(path_, form_)) return Fail(err::DeviceUnavailable, "is the form file");
  // Hands over the failure kept by Close just once; the target itself is not touched until there
  // is a page to publish.
  return std::exchange(kept_, 0);
}

int PdfFilePort::Write(std::string_view bytes) {
  pages_.Take(bytes);
  changed_ = true;
  // A page is whole: the file shows it now.
  return bytes.find('\f') == std::string_view::npos ? 0 : Publish();
}

void PdfFilePort::Close() {
  // Close has no result to return, so the number waits for the next Open.
  if (const int failure = Publish(); failure != 0) kept_ = failure;
}

int PdfFilePort::Draw(const DrawnPage& page) {
  pages_.Add(page);
  changed_ = true;
  return Publish();
}

void PdfFilePort::Finish() { Publish(); }

int PdfFilePort::Publish() {
  if (!changed_) return 0;
  if (pages_.Empty()) {
    changed_ = false;
    return 0;
  }
  if (NamesTheFormFile(path_, form_)) return Fail(err::DeviceUnavailable, "is the form file");
  std::string pdf;
  switch (DrawPdf(pages_.Pages(), kDocumentTitle, pdf)) {
    case PdfOutcome::Made:
      break;
    case PdfOutcome::NoLibrary:
      return Fail(err::DeviceUnavailable, "cairo (libcairo.so.2) is not installed: no PDF can be drawn");
    case PdfOutcome::Failed:
      return Fail(err::DeviceIoError, "cairo could not draw the pages");
  }
  const std::string target = FileBehind(path_);
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed) {
    // Opened only to compare its identity, since the scratch file is a new inode and would never
    // match. O_NONBLOCK keeps a FIFO without a writer from blocking here.
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool form = fd >= 0 && IsTheFormFile(fd, form_);
    if (fd >= 0) close(fd);
    if (form) return Fail(err::DeviceUnavailable, "is the form file");
  }
  const std::string scratch = ScratchName(target);
  // O_EXCL makes this fail if the name is already there, even as a link, so no other file is
  // overwritten.
  const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(err::DeviceUnavailable, errno == ENOENT ? "no such directory" : ErrnoText(errno));
  // The file keeps the permissions it had.
  if (existed) fchmod(fd, old.st_mode & 07777);
  PrinterDeadline deadline(timeout_, stop_);
  const int failure = WriteBefore(fd, pdf, deadline);
  // Saved at once, because close and unlink may change errno before the text is made.
  const int error = errno;
  close(fd);
  if (failure != 0) {
    unlink(scratch.c_str());
    return Fail(failure, WriteFailureText(failure, error, timeout_));
  }
  if (rename(scratch.c_str(), target.c_str()) != 0) {
    const int renameError = errno;
    unlink(scratch.c_str());
    return Fail(err::DeviceUnavailable, ErrnoText(renameError));
  }
  changed_ = false;
  return 0;
}

int PdfFilePort::Fail(int number, const std::string& what) {
  cause_ = TargetCause(path_, what);
  return number;
}

}  // namespace merivand
