// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes (also when a test took its write permission).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivand::testing {

class TempDir {
 public:
  // Throws std::runtime_error when no directory can be made.
  explicit TempDir(std::string_view purpose = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // A file in the directory: its bytes (nullopt when it cannot be read), or
  // written whole (throws when it cannot be).
  std::optional<std::string> Read(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  // The names of what the directory holds, in byte order.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// A file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace merivand::testing
