// A secret (a password) cleared so that no copy of its bytes stays behind in
// the memory that held it.
#pragma once

#include <cstddef>
#include <string>

namespace merivand {

// Through a volatile pointer, so that the clearing is not left out as a
// store nobody reads.
inline void WipeBytes(void* bytes, std::size_t size) {
  volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) at[i] = 0;
}

// The string's whole buffer, past its end included.
inline void WipeSecret(std::string& secret) {
  secret.resize(secret.capacity());
  WipeBytes(secret.data(), secret.size());
  secret.clear();
}

}  // namespace merivand
