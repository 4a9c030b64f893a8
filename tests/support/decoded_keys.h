// The key presses among what the key decoder gives, for the tests that look
// at keys alone.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace merivand::testing {

inline std::vector<KeyPress> KeysOf(const std::vector<TerminalInput>& inputs) {
  std::vector<KeyPress> keys;
  for (const TerminalInput& input : inputs) {
    if (const auto* key = std::get_if<KeyPress>(&input)) keys.push_back(*key);
  }
  return keys;
}

// Bytes read at nowMs (none: the wait ran out), and the keys they complete.
inline std::vector<KeyPress> FeedKeys(KeyDecoder& decoder, std::string_view bytes, std::int64_t nowMs) {
  return KeysOf(decoder.Feed(bytes, nowMs));
}

}  // namespace merivand::testing
