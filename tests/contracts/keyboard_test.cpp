#include "contracts/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace merivand {
namespace {

// An interceptor that notes any call it gets once it has been destroyed.
class Watched final : public KeyInterceptor {
 public:
  explicit Watched(std::atomic<int>& lateCalls) : lateCalls_(lateCalls) {}
  ~Watched() override { alive_.store(false); }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
  bool Intercept(const KeyPress& /*key*/) noexcept override {
    if (!alive_.load()) lateCalls_.fetch_add(1);
    return true;
  }
  void Attention() noexcept override {}

 private:
  std::atomic<bool> alive_{true};
  std::atomic<int>& lateCalls_;
};

// The program's end clears the interceptor and destroys it at once, while
// the input side may be passing a press to it: the clearing waits for that
// press, so no call reaches an interceptor that is gone (a race that the
// thread sanitizer reports, and the address sanitizer as a use after free).
TEST(Keyboard, AnInterceptorClearedWhilePressesArriveIsNeverCalledAfterwards) {
  Keyboard keyboard;
  std::atomic<int> lateCalls{0};
  std::atomic<bool> done{false};
  std::thread input([&] {
    while (!done.load()) keyboard.Deliver(KeyPress::Function(5));
  });
  for (int i = 0; i < 20'000; ++i) {
    auto interceptor = std::make_unique<Watched>(lateCalls);
    keyboard.SetInterceptor(interceptor.get());
    keyboard.SetInterceptor(nullptr);
  }
  done.store(true);
  input.join();
  EXPECT_EQ(lateCalls.load(), 0);
}

}  // namespace
}  // namespace merivand
