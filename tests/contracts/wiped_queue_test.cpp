#include "contracts/wiped_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "contracts/keys.h"

namespace merivand {
namespace {

// A byte that only the typed secret holds.
constexpr unsigned char kSecret = 0xA7;

// The blocks that held keys: looked into while the queue has them, and as
// it gives them back.
struct KeyBlocks {
  std::vector<std::pair<unsigned char*, std::size_t>> live;
  int freedWithSecret = 0;

  static bool HoldsSecret(const unsigned char* bytes, std::size_t size) {
    return std::find(bytes, bytes + size, kSecret) != bytes + size;
  }
  int LiveWithSecret() const {
    return static_cast<int>(std::count_if(live.begin(), live.end(),
                                          [](const auto& block) { return HoldsSecret(block.first, block.second); }));
  }
};

template <typename T>
struct LookingAllocator {
  using value_type = T;
  KeyBlocks* blocks;

  explicit LookingAllocator(KeyBlocks* b) : blocks(b) {}
  template <typename U>
  LookingAllocator(const LookingAllocator<U>& other) : blocks(other.blocks) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    T* items = std::allocator<T>().allocate(n);
    if constexpr (std::is_same_v<T, KeyPress>) {
      // Zeroed first, so that only what the queue leaves is seen.
      auto* bytes = reinterpret_cast<unsigned char*>(items);
      std::memset(bytes, 0, n * sizeof(T));
      blocks->live.emplace_back(bytes, n * sizeof(T));
    }
    return items;
  }
  void deallocate(T* items, std::size_t n) {
    if constexpr (std::is_same_v<T, KeyPress>) {
      auto* bytes = reinterpret_cast<unsigned char*>(items);
      if (KeyBlocks::HoldsSecret(bytes, n * sizeof(T))) ++blocks->freedWithSecret;
      std::erase_if(blocks->live, [bytes](const auto& block) { return block.first == bytes; });
    }
    std::allocator<T>().deallocate(items, n);
  }
  template <typename U>
  bool operator==(const LookingAllocator<U>& other) const {
    return blocks == other.blocks;
  }
};

using KeyQueue = WipedQueue<KeyPress, LookingAllocator<KeyPress>>;

// Every way a key leaves the queue zeroes the slot it held: taken, cleared
// away, or still there when the queue goes. Many keys span several blocks.
TEST(WipedQueue, LeavesNoKeyBehindInItsMemory) {
  const struct {
    const char* name;
    int typed;
    int taken;
    bool cleared;
  } cases[] = {
      {"all taken", 8, 8, false},
      {"some taken, the rest cleared", 8, 3, true},
      {"none taken, cleared", 8, 0, true},
      {"some taken, the rest left to the end", 8, 5, false},
      {"many blocks, all taken", 1000, 1000, false},
      {"many blocks, half taken, cleared", 1000, 500, true},
  };
  for (const auto& c : cases) {
    KeyBlocks blocks;
    {
      KeyQueue queue{LookingAllocator<KeyPress>(&blocks)};
      for (int i = 0; i < c.typed; ++i) queue.Push(KeyPress::Char(kSecret, static_cast<std::uint8_t>(i % 3)));
      ASSERT_GT(blocks.LiveWithSecret(), 0) << c.name;
      for (int i = 0; i < c.taken; ++i) {
        const auto key = queue.Pop();
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(*key, KeyPress::Char(kSecret, static_cast<std::uint8_t>(i % 3))) << c.name;
      }
      if (c.cleared) queue.Clear();
      EXPECT_EQ(queue.Empty(), c.cleared || c.taken == c.typed) << c.name;
      if (queue.Empty()) {
        EXPECT_FALSE(queue.Pop().has_value()) << c.name;
        EXPECT_EQ(blocks.LiveWithSecret(), 0) << c.name;
      }
    }
    EXPECT_EQ(blocks.freedWithSecret, 0) << c.name;
  }
}

TEST(WipedQueue, WipeBytesZeroesExactlyTheBytesItIsGiven) {
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WipeBytes(bytes + 2, 4);
  const unsigned char expected[8] = {1, 2, 0, 0, 0, 0, 7, 8};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

}  // namespace
}  // namespace merivand
