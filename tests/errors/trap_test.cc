#include "errors/trap.h"

#include <gtest/gtest.h>

namespace pagitor {
namespace {

TEST(Trap, UnarmedTrapRefusesEveryFailure) {
  Trap trap;
  EXPECT_FALSE(trap.handle(7));
  EXPECT_EQ(trap.currentErrorCode(), 0);
  EXPECT_FALSE(trap.handling());
}

TEST(Trap, ArmedTrapTakesTheFirstFailureOnly) {
  Trap trap;
  trap.arm();
  trap.setStatement(1300);
  EXPECT_TRUE(trap.handle(53));
  EXPECT_TRUE(trap.handling());
  EXPECT_EQ(trap.currentErrorCode(), 53);
  EXPECT_EQ(trap.statement(), 1300);
  // A second failure while the report runs is a fatal stop; the code stays.
  trap.setStatement(2270);
  EXPECT_FALSE(trap.handle(5));
  EXPECT_EQ(trap.currentErrorCode(), 53);
  EXPECT_EQ(trap.statement(), 2270);
}

TEST(Trap, ResetDisarms) {
  Trap trap;
  trap.arm();
  ASSERT_TRUE(trap.handle(25));
  trap.reset();
  EXPECT_FALSE(trap.armed());
  EXPECT_FALSE(trap.handling());
  EXPECT_EQ(trap.currentErrorCode(), 0);
}

}  // namespace
}  // namespace pagitor
