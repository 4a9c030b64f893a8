/*
 * Searches the process's own writable memory for given strings and writes zeros over the copies it
 * finds. The address ranges come from the kernel's memory map, are narrowed to the pages that hold
 * data, and are then read piece by piece into one buffer, which is searched for each string in
 * turn. Nothing is kept between calls. The encoder at the end stands apart from the scan: a caller
 * uses it to put the encoded form of a secret on the list as well.
 */
#include "platform/posix/secret_scrub.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "contracts/wipe_secret.h"

namespace merivand {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// Larger than any heap or stack of the program: the reserve of a sanitizer's
// shadow memory, which holds no data.
constexpr unsigned long kLargestRegion = 1UL << 30;

struct Region {
  unsigned long start = 0;
  unsigned long end = 0;
};

// The writable regions of the process, but the kernel's own pages.
std::vector<Region> WritableRegions() {
  std::vector<Region> regions;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    if (line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    if (end - start > kLargestRegion) continue;
    regions.push_back({start, end});
  }
  return regions;
}

// The parts of `regions` whose pages are in memory or swapped out: a page
// never touched holds nothing, and reading it would only cost time (a
// sanitizer's reserves run to gigabytes). Without the page map, all of them.
std::vector<Region> HeldParts(const std::vector<Region>& regions) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return regions;
  const auto page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
  constexpr std::size_t kBatch = 512;
  std::vector<std::uint64_t> entries(kBatch);
  std::vector<Region> held;
  for (const Region& region : regions) {
    for (unsigned long at = region.start; at < region.end;) {
      // Counted in pages: with 4 KiB pages, a full batch covers 2 MiB.
      const std::size_t count = std::min<unsigned long>(kBatch, (region.end - at) / page);
      // The page map has one 64-bit entry per page, in address order: with 4 KiB pages, address
      // 0x5000 is page 5, so its entry starts at byte 40.
      const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                static_cast<off_t>(at / page * sizeof(std::uint64_t)));
      // With no entries to go by, the rest of the region counts as held: reading too much only
      // costs time, leaving it out would miss copies.
      if (got <= 0) {
        held.push_back({at, region.end});
        break;
      }
      const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
      for (std::size_t i = 0; i < read; ++i, at += page) {
        if ((entries[i] & (kPresent | kSwapped)) == 0) continue;
        // Adjacent pages grow one range, so that a copy lying across a page border is read whole.
        if (!held.empty() && held.back().end == at) {
          held.back().end = at + page;
        } else {
          held.push_back({at, at + page});
        }
      }
    }
  }
  close(pagemap);
  return held;
}

}  // namespace

void ScrubFromMemory(const std::vector<std::string>& secrets) {
  std::size_t longest = 0;
  for (const std::string& secret : secrets) longest = std::max(longest, secret.size());
  if (longest == 0) return;
  const int mem = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
  if (mem < 0) return;
  // The scan's own buffer holds copies while it looks: it is skipped, and
  // wiped at the end.
  std::string chunk(kChunk + longest, '\0');
  const auto own = reinterpret_cast<unsigned long>(chunk.data());
  const std::string zeros(longest, '\0');
  for (const Region& region : HeldParts(WritableRegions())) {
    for (unsigned long at = region.start; at < region.end; at += kChunk) {
      // Each step advances by kChunk but reads `longest` bytes further: a 10-byte secret that
      // starts 3 bytes before the border ends 7 bytes past it and is still seen whole.
      const std::size_t size = std::min<unsigned long>(kChunk + longest, region.end - at);
      const ssize_t got = pread(mem, chunk.data(), size, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::string_view seen(chunk.data(), static_cast<std::size_t>(got));
      for (const std::string& secret : secrets) {
        // An empty string would match at every position.
        if (secret.empty()) continue;
        // The search runs over the buffer, which the writes to memory leave as it was:
        // "user:password" is still found whole there after the password inside it has been zeroed.
        for (auto found = seen.find(secret); found != std::string_view::npos; found = seen.find(secret, found + 1)) {
          const unsigned long address = at + found;
          const bool inScan = address >= own && address < own + chunk.size();
          // The caller's strings are still being searched for and must keep their text. All of
          // them are checked, since one secret may lie within the characters of another.
          const bool isSecret = std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
            const auto held = reinterpret_cast<unsigned long>(s.data());
            return address >= held && address < held + s.size();
          });
          if (inScan || isSecret) continue;
          if (pwrite(mem, zeros.data(), secret.size(), static_cast<off_t>(address)) < 0) break;
        }
      }
    }
  }
  close(mem);
  WipeBytes(chunk.data(), chunk.size());
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Through unsigned char first: a byte above 127 could otherwise be negative and set bits
    // outside its own eight.
    unsigned value = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    // Missing bytes count as zero bits and show as '=': "Ma" gives the digits 19, 22 and 4, so
    // "TWE=".
    out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace merivand
