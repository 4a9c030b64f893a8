/*
 * Looks "nobody" up in the user database and falls back to fixed ids when the lookup gives no
 * entry.
 */
#include "support/users.h"

#include <pwd.h>

namespace merivand::testing {

Identity Nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? Identity{entry->pw_uid, entry->pw_gid} : Identity{65534, 65534};
}

}  // namespace merivand::testing
