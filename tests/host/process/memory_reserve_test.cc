/*
 * Makes an impossible allocation fail to check that a held reserve is given up at the first
 * failure, and that a second reserve gets nothing while one is held.
 */
#include "host/process/memory_reserve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace pagitor::testing {
namespace {

// More than any system gives.
void* tooMuch() { return ::operator new (std::size_t{1} << 62); }

TEST(MemoryReserve, TheFirstFailureGivesItBackAndEveryFailureThrows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the program on an allocation this large";
#endif
  MemoryReserve reserve;
  ASSERT_TRUE(reserve.held());
  EXPECT_THROW(tooMuch(), std::bad_alloc);
  EXPECT_FALSE(reserve.held());
  EXPECT_EQ(std::get_new_handler(), nullptr);
  // With the reserve gone and no new-handler left, this failure must throw at once rather than
  // retry forever.
  EXPECT_THROW(tooMuch(), std::bad_alloc);
}

TEST(MemoryReserve, OneAtATime) {
  MemoryReserve first(4096);
  MemoryReserve second(4096);
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_FALSE(first.held());
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
}  // namespace pagitor::testing
