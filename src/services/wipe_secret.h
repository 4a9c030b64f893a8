// A secret (a password) cleared so that no copy of its bytes stays behind in
// the string's buffer, past its end included.
#pragma once

#include <string>

namespace merivand {

inline void WipeSecret(std::string& secret) {
  secret.resize(secret.capacity());
  // Through a volatile pointer, so that the clearing is not left out.
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace merivand
