// The pseudo-terminal harness itself, on /bin/sh and printf, so that the
// console tests stand on something known to work.

#include "e2e/pty_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace pagitor::e2e {
namespace {

SessionOptions shell(const std::string& script) { return {{"/bin/sh", "-c", script}}; }

/// The exit code of a child that exited normally, or -1.
int exitCode(const std::optional<int>& status) {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(PtySession, ShowsWhatTheChildWritesAndItsExitStatus) {
  PtySession s(shell("printf 'hello\\nworld'; exit 7"));
  const auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_EQ(exitCode(status), 7);
  EXPECT_EQ(s.row(1), "hello");
  EXPECT_EQ(s.row(2), "world");
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 6);
  // The terminal's output processing turns the line feed into CR LF.
  EXPECT_EQ(s.output(), "hello\r\nworld");
}

TEST(PtySession, GivesTheChildATerminalOfTheRequestedSize) {
  struct Case {
    int rows;
    int columns;
    const char* expected;
  };
  for (const Case& c : {Case{25, 80, "25 80"}, Case{20, 60, "20 60"}}) {
    SessionOptions options = shell("stty size");
    options.rows = c.rows;
    options.columns = c.columns;
    PtySession s(options);
    ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
    EXPECT_EQ(s.row(1), c.expected);
  }
}

TEST(PtySession, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  const testing::TempFolder folder("pagitor-pty");
  const std::filesystem::path& dir = folder.path();
  SessionOptions options = shell("pwd; echo \"[$FOO][$TERM][${GONE-unset}]\"; tty");
  options.workingDirectory = dir.string();
  options.environment = {{"FOO", "bar baz"}};
  options.unset = {"GONE"};
  setenv("GONE", "here", 1);
  PtySession s(options);
  unsetenv("GONE");
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  EXPECT_EQ(s.row(1), std::filesystem::canonical(dir).string());
  EXPECT_EQ(s.row(2), "[bar baz][xterm][unset]");
  EXPECT_EQ(s.row(3).rfind("/dev/pts/", 0), 0u) << s.dump();
}

TEST(PtySession, SendsKeysToTheChild) {
  PtySession s(shell("read line; echo \"got:$line\""));
  s.send("abc\r");
  ASSERT_TRUE(s.waitForRow(2, "got:abc")) << s.dump();
  EXPECT_EQ(s.row(1), "abc");  // the terminal's echo
  EXPECT_EQ(exitCode(s.waitForExit()), 0);
}

TEST(PtySession, SendsSignalsToTheChild) {
  PtySession s(shell("trap 'echo caught; exit 3' INT; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.waitForRow(1, "ready")) << s.dump();
  s.sendSignal(SIGINT);
  ASSERT_TRUE(s.waitForRow(2, "caught")) << s.dump();
  EXPECT_EQ(exitCode(s.waitForExit()), 3);
}

TEST(PtySession, ReportsADeathBySignal) {
  PtySession s(shell("echo ready; exec sleep 30"));
  ASSERT_TRUE(s.waitForRow(1, "ready")) << s.dump();
  s.sendSignal(SIGTERM);
  const auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_NE(describeStatus(*status).find("signal"), std::string::npos);
}

TEST(PtySession, FollowsCursorMovesAndVisibility) {
  PtySession s(shell("printf '\\033[?25l\\033[4 q\\033[5;10HX'"));
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  EXPECT_EQ(s.cell(5, 10), "X");
  EXPECT_EQ(s.cell(5, 9), " ");
  EXPECT_EQ(s.row(5), "         X");
  EXPECT_EQ(s.cursorRow(), 5);
  EXPECT_EQ(s.cursorColumn(), 11);
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_FALSE(s.usedAlternateScreen());
}

TEST(PtySession, NoticesTheAlternateScreenAndTheBell) {
  PtySession s(shell("printf '\\007\\033[?1049hX\\007'"));
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  EXPECT_TRUE(s.usedAlternateScreen());
  EXPECT_EQ(s.bells(), 2);
}

TEST(PtySession, ReadsCellsAsUtf8) {
  PtySession s(shell("printf '\\303\\251\\342\\226\\222|'"));  // e acute, a shade block
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  EXPECT_EQ(s.cell(1, 1), "\xC3\xA9");
  EXPECT_EQ(s.cell(1, 2), "\xE2\x96\x92");
  EXPECT_EQ(s.row(1), "\xC3\xA9\xE2\x96\x92|");
}

TEST(PtySession, AnswersTheChildsQueriesAsATerminalDoes) {
  // The child asks for the cursor position and prints the answer.
  PtySession s(
      shell("stty -icanon -echo min 6 time 0; printf '\\033[3;4H\\033[6n';"
            " r=$(dd bs=6 count=1 2>/dev/null); printf '\\r\\nreply:%s' \"${r#?}\""));
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  EXPECT_EQ(s.row(4), "reply:[3;4R") << s.dump();
}

TEST(PtySession, ReadsTheTerminalModesAfterTheChildHasEnded) {
  const tcflag_t kModes = ICANON | ECHO | ISIG;
  {
    PtySession s(shell("true"));
    EXPECT_EQ(s.initialModes().c_lflag & kModes, kModes);
    ASSERT_EQ(exitCode(s.waitForExit()), 0);
    EXPECT_EQ(s.modes().c_lflag & kModes, kModes);
  }
  {
    // A child that leaves the terminal raw: the change is still seen after
    // its end, through the slave and through the master alike.
    PtySession s(shell("stty raw -echo -isig"));
    ASSERT_EQ(exitCode(s.waitForExit()), 0);
    EXPECT_EQ(s.modes().c_lflag & kModes, 0u);
    EXPECT_EQ(s.masterModes().c_lflag & kModes, 0u);
  }
  {
    // While the child runs, both sides show its modes too.
    PtySession s(shell("stty -echo; echo set; read x"));
    ASSERT_TRUE(s.waitForRow(1, "set")) << s.dump();
    EXPECT_EQ(s.modes().c_lflag & ECHO, 0u);
    EXPECT_EQ(s.masterModes().c_lflag & ECHO, 0u);
    EXPECT_NE(s.modes().c_lflag & ICANON, 0u);
    s.send("\r");
    EXPECT_EQ(exitCode(s.waitForExit()), 0);
  }
}

TEST(PtySession, KeepsNoDescriptorOfTheTestInTheChild) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PtySession s(shell("ls /proc/self/fd | wc -l"));
  ASSERT_EQ(exitCode(s.waitForExit()), 0) << s.dump();
  close(fds[0]);
  close(fds[1]);
  // 0, 1, 2 and the descriptor ls reads the folder with.
  EXPECT_EQ(s.row(1), "4") << s.dump();
}

TEST(PtySession, AWaitThatCannotSucceedGivesUp) {
  PtySession s(shell("echo ready; sleep 30"));
  ASSERT_TRUE(s.waitForRow(1, "ready")) << s.dump();
  EXPECT_FALSE(s.waitForRow(1, "never", std::chrono::milliseconds{100}));
  EXPECT_FALSE(s.waitForExit(std::chrono::milliseconds{100}));
  EXPECT_FALSE(s.exited());
  // The destructor kills and reaps the child.
}

TEST(PtySession, AWaitEndsWhenTheChildHasEndedWithoutTheScreenReady) {
  PtySession s(shell("echo bye"));
  EXPECT_FALSE(s.waitForText("never"));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.row(1), "bye");
}

TEST(PtySession, TakesOutputLargerThanThePseudoTerminalsBuffers) {
  // 200 KB of output while keys are sent: neither side may block.
  PtySession s(shell("head -c 200000 /dev/zero | tr '\\0' x; read a; echo done"));
  s.send(std::string(300, 'k') + "\r");
  ASSERT_TRUE(s.waitForText("done")) << s.dump();
  EXPECT_EQ(exitCode(s.waitForExit()), 0);
  EXPECT_GE(s.output().size(), 200000u);
}

TEST(PtySession, FailsToStartWithoutAProgram) {
  EXPECT_THROW(PtySession(SessionOptions{}), std::invalid_argument);
}

TEST(PtySession, ReportsAProgramThatCannotBeStarted) {
  PtySession s({{"/nonexistent/program"}});
  EXPECT_EQ(exitCode(s.waitForExit()), 127);
  EXPECT_TRUE(s.waitForText("exec failed"));
}

}  // namespace
}  // namespace pagitor::e2e
