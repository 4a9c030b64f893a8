// Reads any bytes as the form file, the way printing does: a line, then the
// end-of-data test, until it is true. The lines must be what the reader rules
// give for the whole input at once, both from a real file through the file
// channels and from a source that serves the bytes in pieces of any size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/file_system.h"
#include "contracts/run_time_error.h"
#include "form/storage/file_channels.h"
#include "form/storage/form_line_reader.h"
#include "platform/posix/posix_file_system.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

using merivand::FormLineReader;
using merivand::testing::ErrorOf;
using Lines = std::vector<std::string>;

constexpr char kName[] = "MeriVand.Txt";
std::string g_directory;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "form reader: %s\n", what);
  std::abort();
}

// The reader rules applied to the whole input, written independently of the
// reader: nullopt when there is no data, so that the first read raises 62.
std::optional<Lines> Expected(std::string_view input) {
  std::string data;
  for (const char c : input.substr(0, input.find('\x1a'))) {
    if (c != '\0') data.push_back(c);
  }
  if (data.empty()) return std::nullopt;
  Lines lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      line.push_back(c);
      if (c == '\n') {
        while (i < data.size() && data[i] == '\n') line.push_back(data[i++]);
        if (i < data.size()) line.push_back(data[i++]);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The print loop over any reader; nullopt when the first read raised 62.
template <typename ReadLine, typename EndOfData>
std::optional<Lines> PrintLoop(ReadLine readLine, EndOfData endOfData) {
  Lines lines;
  for (;;) {
    std::string line;
    const int error = ErrorOf([&] { line = readLine(); });
    if (error != 0) {
      Check(error == merivand::err::InputPastEnd && lines.empty(), "a read failed other than at an empty start");
      return std::nullopt;
    }
    lines.push_back(std::move(line));
    const bool end = endOfData();
    Check(end == endOfData(), "asking for the end of the data changed it");
    if (end) break;
  }
  Check(ErrorOf(readLine) == merivand::err::InputPastEnd, "a read after the end did not raise 62");
  return lines;
}

void CheckLines(const std::optional<Lines>& got, const std::optional<Lines>& want, std::size_t inputSize,
                const char* how) {
  std::size_t total = 0;
  for (const std::string& line : got.value_or(Lines{})) {
    Check(line.find('\x1a') == std::string::npos, "a line holds byte 26");
    Check(line.find('\0') == std::string::npos, "a line holds a NUL");
    total += line.size();
  }
  Check(total <= inputSize, "the lines hold more bytes than the input");
  if (got == want) return;
  std::fprintf(stderr, "%s: %zu lines, %zu expected\n", how, got ? got->size() : 0, want ? want->size() : 0);
  Check(false, "the lines differ from the reader rules");
}

std::optional<Lines> ReadThroughChannels(std::string_view input) {
  const std::string path = g_directory + "/" + kName;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0, "cannot create the form file");
  Check(write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()), "cannot write the form file");
  close(fd);

  merivand::PosixFileSystem files;
  merivand::FileChannels channels(files, g_directory);
  channels.OpenForReading(kName, 1);
  auto lines = PrintLoop([&] { return channels.ReadLine(1); }, [&] { return channels.EndOfData(1); });
  channels.CloseAll();
  return lines;
}

// Pieces of 1 to 512 bytes in an order that follows from `seed`; of one byte each for seed 0.
std::optional<Lines> ReadInPieces(std::string_view input, std::uint32_t seed) {
  const bool single = seed == 0;
  std::size_t served = 0;
  bool ended = false;
  const std::size_t stop = input.find('\x1a');
  FormLineReader reader([&](std::span<char> block, const FormLineReader::Where&) {
    Check(!ended, "the reader asked for more after the end of the data");
    Check(stop == std::string_view::npos || served <= stop, "the reader asked for bytes after byte 26");
    seed = seed * 1664525U + 1013904223U;
    const std::size_t wanted = single ? 1 : (seed >> 16) % block.size() + 1;
    const std::size_t piece = std::min(wanted, input.size() - served);
    std::copy_n(input.data() + served, piece, block.data());
    served += piece;
    ended = piece == 0;
    return piece;
  });
  return PrintLoop([&] { return reader.ReadLine(); }, [&] { return reader.EndOfData(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Removed when the fuzzer exits.
  static const merivand::testing::TempDir directory("fuzz");
  g_directory = directory.Path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<Lines> want = Expected(input);
  CheckLines(ReadThroughChannels(input), want, size, "through the file channels");
  std::uint32_t seed = 2166136261U;  // FNV-1a of the input
  for (const char c : input) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619U;
  CheckLines(ReadInPieces(input, seed | 1U), want, size, "in pieces");
  CheckLines(ReadInPieces(input, 0), want, size, "in pieces of one byte");
  return 0;
}
