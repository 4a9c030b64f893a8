// Numbered run-time errors, thrown from the failing operation to the top-level
// driver, and the table of their messages.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace merivand {

// The code address shown in the error report, as segment and offset.
struct CodeAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// A numbered run-time error, raised by the failing operation. Like every
// object that leaves steps at once, it derives from no std::exception, so
// that no catch of the standard exceptions swallows it.
struct RunTimeError {
  int number = 0;
  CodeAddress address{};
  // What really went wrong, in one short line that names the target
  // ("printer: /dev/lp0: no such device"); empty when nothing more is known.
  std::string cause;
};

namespace err {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int DeviceTimeout = 24;
inline constexpr int DeviceFault = 25;
inline constexpr int OutOfPaper = 27;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace err

// The message of an error number; "Unprintable error" for one without.
std::string_view ErrorMessage(int number);

// The code address shown in the error report. It is derived from the place
// of the failing operation in the program's source, so the same failure
// always shows the same address.
CodeAddress CodeAddressOf(const std::source_location& where);

// Throws the error, marked with the place of the operation that failed.
[[noreturn]] void Raise(int number, const std::source_location& where = std::source_location::current());
// The same, with the cause shown beside the message.
[[noreturn]] void Raise(int number, std::string cause,
                        const std::source_location& where = std::source_location::current());

}  // namespace merivand
