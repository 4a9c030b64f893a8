// Clearing a secret from the whole of the process's memory: the copies that
// libraries make of a password (and of what they build from it) and free
// without wiping cannot be reached through any pointer, so they are found.
#pragma once

#include <string>
#include <vector>

namespace merivand {

// Overwrites with zeros every copy of each of `secrets` (non-empty) in the
// process's writable memory: heap, thread stacks, anonymous mappings. Reads
// and writes go through /proc/self/mem, so memory that another thread
// unmaps meanwhile is skipped, never faulted on. Only the strings of
// `secrets` themselves are left, for the caller to wipe.
void ScrubFromMemory(const std::vector<std::string>& secrets);

// The Base64 of `bytes`, as a Basic Authorization carries "user:password".
std::string Base64(const std::string& bytes);

}  // namespace merivand
