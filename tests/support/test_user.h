// A user account of the machine for one test, with a password: made with
// useradd (no home, no login shell) and removed with the object. Only root can.
#pragma once

#include <optional>
#include <string>

namespace merivand::testing {

class TestUser {
 public:
  // Why no user can be made here (not root, useradd not installed), or nullopt.
  static std::optional<std::string> Unavailable();
  // Throws std::runtime_error, with what useradd or chpasswd said, when the
  // user cannot be made.
  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Password() const { return password_; }

 private:
  std::string name_;
  std::string password_;
};

}  // namespace merivand::testing
