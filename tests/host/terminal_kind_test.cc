#include "host/terminal_kind.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace pagitor::testing {
namespace {

TEST(TerminalKind, ByTheNameAndTheEntryOfTheTerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(kindOfTerminal("dumb", slave), TerminalKind::kLines);
  EXPECT_EQ(kindOfTerminal("xterm", slave), TerminalKind::kScreen);
  // Unknown, unset or empty: the terminals of today.
  EXPECT_EQ(kindOfTerminal("no-such-terminal-at-all", slave), TerminalKind::kScreen);
  EXPECT_EQ(kindOfTerminal(nullptr, slave), TerminalKind::kScreen);
  EXPECT_EQ(kindOfTerminal("", slave), TerminalKind::kScreen);
  ::close(master);
  ::close(slave);
}

TEST(TerminalKind, APipeIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(terminalKind(fds[1]), TerminalKind::kNone);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace pagitor::testing
