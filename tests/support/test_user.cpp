/*
 * Makes and deletes a real account by running the system's tools, each through a retry for locked
 * account files. Callers ask Unavailable first, since the constructor does not check for root or
 * the tools itself.
 */
#include "support/test_user.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/processes.h"

namespace merivand::testing {

namespace {

// The account files are locked while another test changes them: try again.
CommandResult RunWhileLocked(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  CommandResult r;
  // At most 50 tries with 100 ms between them, about five seconds of pauses. A failure whose
  // output does not mention a lock is returned at once, and after the last try the caller gets
  // that result.
  for (int attempt = 0; attempt < 50; ++attempt) {
    r = RunCommand(argv, env);
    if (r.Succeeded() || r.output.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

}  // namespace

std::optional<std::string> TestUser::Unavailable() {
  if (::geteuid() != 0) return "only root can make a user for the test";
  for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/chpasswd"}) {
    if (::access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
  }
  return std::nullopt;
}

TestUser::TestUser() {
  // The process id keeps concurrent test programs apart and the counter keeps users within one
  // program apart: process 1234 makes mvtest1234n0, then mvtest1234n1.
  static std::atomic<int> made{0};
  name_ = "mvtest" + std::to_string(::getpid()) + "n" + std::to_string(made++);
  std::random_device random;
  const char* letters = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // 57 is the length of the letters above and must change with them. They hold no colon, which
  // separates name and password for chpasswd.
  for (int i = 0; i < 16; ++i) password_ += letters[random() % 57];
  const CommandResult added =
      RunWhileLocked({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name_});
  if (!added.Succeeded()) throw std::runtime_error("useradd " + name_ + ": " + added.output);
  // chpasswd reads NAME:PASSWORD from its standard input.
  const CommandResult set = RunWhileLocked({"/bin/sh", "-c", R"(printf '%s:%s\n' "$U" "$P" | /usr/sbin/chpasswd)"},
                                           {"U=" + name_, "P=" + password_});
  if (!set.Succeeded()) {
    // The destructor does not run for an object whose constructor throws, so the new account has
    // to be removed here.
    RunWhileLocked({"/usr/sbin/userdel", name_});
    throw std::runtime_error("chpasswd " + name_ + ": " + set.output);
  }
}

TestUser::~TestUser() { RunWhileLocked({"/usr/sbin/userdel", name_}); }

}  // namespace merivand::testing
