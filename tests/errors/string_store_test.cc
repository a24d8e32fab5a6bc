#include "errors/string_store.h"

#include <gtest/gtest.h>

#include "errors/error_code.h"
#include "support/code_raised.h"

namespace pagitor {
namespace {

using testing::codeRaisedBy;

TEST(StringStore, CostIsTheEvenLengthPlusBookkeeping) {
  struct Case {
    std::size_t length, cost;
  };
  for (Case c : {Case{0, 0}, Case{1, 4}, Case{2, 4}, Case{3, 6}, Case{8, 10}, Case{255, 258}}) {
    EXPECT_EQ(StringStore::cost(c.length), c.cost) << c.length;
  }
}

TEST(StringStore, TooSmallAStoreIsOutOfMemory) {
  StringStore store;
  EXPECT_EQ(codeRaisedBy([&] { store.reset(255); }), codes::kOutOfMemory);
  EXPECT_EQ(codeRaisedBy([&] { store.reset(256); }), 0);
}

TEST(StringStore, LengtheningNeedsRoomForBothCopies) {
  StringStore store;
  store.reset(1000);
  // 500 bytes live (cost 502): a copy of 501 (cost 504) does not fit beside it.
  store.allocate(500);
  EXPECT_EQ(store.available(), 498u);
  EXPECT_EQ(codeRaisedBy([&] { store.lengthen(500, 501); }), codes::kOutOfStringSpace);
  // The failed copy took nothing.
  EXPECT_EQ(store.available(), 498u);
  store.release(500);
  store.allocate(497);  // cost 500
  store.lengthen(497, 498);
  EXPECT_EQ(store.available(), 500u);
}

TEST(StringStore, FileBlocksComeFromTheSameRoom) {
  StringStore store;
  store.reset(300);
  store.allocateBlock(128);
  EXPECT_EQ(store.available(), 172u);
  EXPECT_EQ(codeRaisedBy([&] { store.allocateBlock(200); }), codes::kOutOfMemory);
  store.releaseBlock(128);
  EXPECT_EQ(store.available(), 300u);
}

}  // namespace
}  // namespace pagitor
