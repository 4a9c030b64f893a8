/*
 * Checks the Base64 form of a credential and the wiping of a secret from this process's memory.
 * The second test plants the secret on the heap and on another thread's stack, scrubs from that
 * thread, then looks at both places.
 */
#include "platform/posix/secret_scrub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace merivand {
namespace {

TEST(SecretScrubTest, Base64AsBasicAuthorizationCarriesIt) {
  const struct {
    std::string bytes;
    std::string base64;
  } cases[] = {{"", ""}, {"u", "dQ=="}, {"us", "dXM="}, {"user:pass", "dXNlcjpwYXNz"}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) EXPECT_EQ(Base64(c.bytes), c.base64) << c.bytes;
}

// Copies no pointer reaches: a block freed unwiped, another thread's stack.
TEST(SecretScrubTest, ClearsEveryCopyWhereverItLies) {
  const std::string secret = "s3cret-PASSWORD-42";
  auto kept = std::make_unique<char[]>(64);
  std::strcpy(kept.get(), ("user:" + secret).c_str());
  std::string onTheStack;
  std::thread([&] {
    char frame[64];
    std::strcpy(frame, secret.c_str());
    // From here on only the secret's size is used, since its own characters may be wiped too.
    ScrubFromMemory({secret});
    onTheStack.assign(frame, secret.size());
  }).join();
  EXPECT_EQ(onTheStack, std::string(secret.size(), '\0'));
  EXPECT_EQ(std::string(kept.get(), 5), "user:");
  EXPECT_EQ(std::string(kept.get() + 5, secret.size()), std::string(secret.size(), '\0'));
}

}  // namespace
}  // namespace merivand
