/*
 * Looks up the message of an error number, and throws errors whose address is computed from the
 * source location: a hash of the file name as segment, line and column as offset.
 */
#include "contracts/run_time_error.h"

#include <array>
#include <utility>

namespace merivand {

namespace {

// The size must match the rows: a spare slot would hold number 0 with an empty text, which
// ErrorMessage(0) would return instead of the fallback.
constexpr std::array<std::pair<int, std::string_view>, 16> kMessages{{
    {err::IllegalFunctionCall, "Illegal function call"},
    {err::DeviceTimeout, "Device timeout"},
    {err::DeviceFault, "Device fault"},
    {err::OutOfPaper, "Out of paper"},
    {err::FileNotFound, "File not found"},
    {err::DeviceIoError, "Device I/O error"},
    {err::DiskFull, "Disk full"},
    {err::InputPastEnd, "Input past end of file"},
    {err::BadFileName, "Bad file name"},
    {err::TooManyFiles, "Too many files"},
    {err::DeviceUnavailable, "Device unavailable"},
    {err::PermissionDenied, "Permission denied"},
    {err::DiskNotReady, "Disk not ready"},
    {err::DiskMediaError, "Disk-media error"},
    {err::PathFileAccessError, "Path/File access error"},
    {err::PathNotFound, "Path not found"},
}};

// FNV-1a over the file's base name: the same source file, the same segment.
std::uint16_t SegmentOf(std::string_view file) {
  const auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t h = 2166136261U;
  for (const char c : file) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619U;
  }
  return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace

std::string_view ErrorMessage(int number) {
  for (const auto& [n, text] : kMessages) {
    if (n == number) return text;
  }
  return "Unprintable error";
}

CodeAddress CodeAddressOf(const std::source_location& where) {
  // Each source line gets a paragraph of 16 bytes, as compiled code would.
  return {SegmentOf(where.file_name()), static_cast<std::uint16_t>(where.line() * 16U + where.column())};
}

void Raise(int number, const std::source_location& where) { throw RunTimeError{number, CodeAddressOf(where), {}}; }

void Raise(int number, std::string cause, const std::source_location& where) {
  throw RunTimeError{number, CodeAddressOf(where), std::move(cause)};
}

}  // namespace merivand
