// The users the tests act as: permissions do not bind the superuser the tests
// may run as, so what must be refused is tried as an unprivileged user.
#pragma once

#include <sys/types.h>

namespace merivand::testing {

struct Identity {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user "nobody" (65534 where it has no entry).
Identity Nobody();

}  // namespace merivand::testing
