#include "errors/trap.h"

#include <gtest/gtest.h>

#include "support/code_raised.h"

namespace pagitor {
namespace {

TEST(Trap, UnarmedTrapRefusesEveryFailure) {
  Trap trap;
  EXPECT_FALSE(trap.handle(7));
  EXPECT_EQ(trap.currentErrorCode(), 0);
  EXPECT_FALSE(trap.handling());
}

// The code that |statement|, run as statement |number|, raises.
ErrorCode raisedIn(Trap& trap, std::uint16_t number, ErrorCode statement) {
  return testing::codeRaisedBy(
      [&] { trap.runStatement(number, [statement] { raiseError(statement); }); });
}

TEST(Trap, ArmedTrapTakesTheFirstFailureOnly) {
  Trap trap;
  trap.arm();
  EXPECT_TRUE(trap.handle(raisedIn(trap, 1300, 53)));
  EXPECT_TRUE(trap.handling());
  EXPECT_EQ(trap.currentErrorCode(), 53);
  EXPECT_EQ(trap.statement(), 1300);
  // A second failure while the report runs is a fatal stop; the code stays.
  EXPECT_FALSE(trap.handle(raisedIn(trap, 2270, 5)));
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
